/*
** The caller stand-in's roundabout reader (see KmxFixture.h), through the private-profile reader.
*/
#include "platform/host/KmxFixture.h"

#include "platform/win/WinProfile.h"
#include "platform/win/WinString.h"

#include "platform/host/FileCheck.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr DWORD kValueChars = 512;

struct Section {
  const std::u16string &file;
  std::u16string name;
  std::u16string *error;

  std::u16string Text(const char16_t *key) const {
    char16_t value[kValueChars];
    GetPrivateProfileStringW(name.c_str(), key, u"", value, kValueChars, file.c_str());
    return value;
  }
  bool Fail(const char16_t *key, const char16_t *what) const {
    *error = u"[" + name + u"] " + key + u": " + what;
    return false;
  }
  // A key whose value the record cannot go without: absent (or empty) refuses the file.
  bool Present(std::initializer_list<const char16_t *> keys) const {
    for (const char16_t *key : keys)
      if (Text(key).empty()) return Fail(key, u"missing (a value is required)");
    return true;
  }
  bool Number(const char16_t *key, double *out) const {
    const std::string text = Utf16ToUtf8(Text(key));
    if (text.empty()) return true;  // absent: the record's default
    double value = 0.0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc() || end != text.data() + text.size()) return Fail(key, u"not a number");
    if (!std::isfinite(value)) return Fail(key, u"not a finite number");
    *out = value;
    return true;
  }
  bool Integer(const char16_t *key, int32_t *out) const {
    const std::string text = Utf16ToUtf8(Text(key));
    if (text.empty()) return true;
    int32_t value = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status == std::errc::result_out_of_range) return Fail(key, u"out of the range of a 32-bit integer");
    if (status != std::errc() || end != text.data() + text.size()) return Fail(key, u"not an integer");
    *out = value;
    return true;
  }
};

bool ReadDetails(const Section &s, KPN_INTEROP::KMXRoundaboutDetails *d) {
  d->Identity = s.Text(u"Identity");
  d->Name = s.Text(u"Name");
  d->StandardIdentity = s.Text(u"StandardIdentity");
  d->ExistingGroundSurface = s.Text(u"ExistingGroundSurface");
  return s.Number(u"CentreX", &d->Centre[0]) && s.Number(u"CentreY", &d->Centre[1]) &&
         s.Number(u"CentreZ", &d->Centre[2]) && s.Number(u"OriginX", &d->Origin[0]) &&
         s.Number(u"OriginY", &d->Origin[1]) && s.Number(u"OriginZ", &d->Origin[2]) &&
         s.Number(u"ElevationAtCentre", &d->ElevationAtCentre) && s.Integer(u"CirculatoryLanes", &d->CirculatoryLanes) &&
         s.Number(u"CentreIslandDiameter", &d->CentreIslandDiameter) && s.Number(u"ApronWidth", &d->ApronWidth) &&
         s.Number(u"CrossfallDirection", &d->CrossfallDirection) && s.Number(u"Crossfall", &d->Crossfall) &&
         s.Number(u"KerbOffset", &d->KerbOffset);
}

bool ReadArm(const Section &s, KPN_INTEROP::KMXRoundaboutARMDetails *a) {
  a->Identity = s.Text(u"Identity");
  a->AlignmentName = s.Text(u"AlignmentName");
  return s.Integer(u"SortKey", &a->SortKey) && s.Number(u"BlendPointX", &a->BlendPoint[0]) &&
         s.Number(u"BlendPointY", &a->BlendPoint[1]) && s.Number(u"ElevationAtStart", &a->ElevationAtStart) &&
         s.Integer(u"ApproachLanes", &a->ApproachLanes) && s.Integer(u"DepartLanes", &a->DepartLanes) &&
         s.Integer(u"EntryLanes", &a->EntryLanes) && s.Integer(u"ExitLanes", &a->ExitLanes) &&
         s.Number(u"ApproachLaneWidth", &a->ApproachLaneWidth) && s.Number(u"ExitLaneWidth", &a->ExitLaneWidth) &&
         s.Number(u"CentreGapWidth", &a->CentreGapWidth) &&
         s.Number(u"VerticalTransitionRadius", &a->VerticalTransitionRadius);
}

// The keys without a default (KmxFixture.h); the others keep the record's 0 when absent.
bool DetailsPresent(const Section &s) {
  return s.Present({u"CentreX", u"CentreY", u"ElevationAtCentre", u"CentreIslandDiameter"});
}

bool ArmPresent(const Section &s) {
  return s.Present({u"BlendPointX", u"BlendPointY", u"ElevationAtStart", u"ApproachLanes", u"DepartLanes",
                    u"EntryLanes", u"ExitLanes", u"ApproachLaneWidth", u"ExitLaneWidth", u"VerticalTransitionRadius"});
}

std::u16string Lowered(std::u16string text) {
  for (char16_t &c : text) c = WCharToLower(c);
  return text;
}

std::u16string Trimmed(const std::u16string &text) {
  const size_t first = text.find_first_not_of(u" \t");
  if (first == std::u16string::npos) return u"";
  return text.substr(first, text.find_last_not_of(u" \t") - first + 1);
}

// Whether a section of that name (already lowered) is one the record is read from.
bool RecordSection(const std::u16string &name) {
  if (name == u"roundabout") return true;
  if (name.size() <= 3 || name.compare(0, 3, u"arm") != 0) return false;
  return name.find_first_not_of(u"0123456789", 3) == std::u16string::npos;
}

// The profile reader takes the first of two sections of one name, and the first of two keys of one name in a
// section, and says nothing of the second: a record holding either would be read as one of its two values
// without a word. Such a record is refused, both lines named (1 the first), as *error; false then. The
// bytes are read as the profile reader reads them (UTF-16LE after its mark, else one byte a character).
bool NoValueGivenTwice(const std::string &path, std::u16string *error) {
  std::FILE *fp = std::fopen(path.c_str(), "rb");
  if (!fp) return true;  // the reader says so
  std::string bytes;
  char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, fp)) > 0;) bytes.append(chunk, n);
  std::fclose(fp);
  std::u16string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(char16_t(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  else
    for (char c : bytes) text.push_back(char16_t(static_cast<unsigned char>(c)));
  std::map<std::u16string, size_t> sections, keys;  // lowered "[section]" and "[section]key" -> first line
  std::u16string section, shown;                      // the section lowered (empty: not the record's) and as written
  size_t line = 0;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find_first_of(u"\r\n", at);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string content = Trimmed(text.substr(at, end - at));
    at = end + (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);
    ++line;
    if (!content.empty() && content.front() == u'[') {
      const size_t close = content.find(u']');
      shown = Trimmed(content.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
      section = RecordSection(Lowered(shown)) ? Lowered(shown) : u"";
      if (section.empty()) continue;
      const auto [first, fresh] = sections.emplace(section, line);
      if (!fresh) {
        *error = WFormatString(u"[%ls] given twice, on lines %zu and %zu (a record holds each section once)",
                               shown.c_str(), first->second, line);
        return false;
      }
      continue;
    }
    const size_t equals = content.find(u'=');
    if (section.empty() || equals == std::u16string::npos || content.front() == u';') continue;
    const std::u16string key = Trimmed(content.substr(0, equals));
    const auto [first, fresh] = keys.emplace(section + u"]" + Lowered(key), line);
    if (!fresh) {
      *error = WFormatString(u"[%ls] %ls: given twice, on lines %zu and %zu (a record holds each value once)",
                             shown.c_str(), key.c_str(), first->second, line);
      return false;
    }
  }
  return true;
}

bool HasSection(const std::vector<std::u16string> &sections, const std::u16string &name) {
  for (std::u16string s : sections) {
    for (char16_t &c : s) c = WCharToLower(c);
    std::u16string lowered = name;
    for (char16_t &c : lowered) c = WCharToLower(c);
    if (s == lowered) return true;
  }
  return false;
}

}  // namespace

bool ReadKmxRoundaboutFixture(const std::u16string &file, KPNRoundaboutData *data, std::u16string *error) {
  *data = KPNRoundaboutData();
  ProfilePass pass;
  // The profile reader finds no sections in a file it cannot open, which would be said as a file without
  // the roundabout: the caller is told the file itself is missing or unreadable.
  // A pipe or device would be read by the profile reader until it ends: only a plain file is a record.
  std::error_code ec;
  const std::string path = Utf16ToUtf8(file);
  if (!InputFileProblem(path).empty() || !std::filesystem::is_regular_file(path, ec)) {
    *error = u"the file is missing or cannot be opened";
    return false;
  }
  // The profile reader does not read a file above its limit, which would be said as a file without the
  // roundabout.
  if (std::filesystem::file_size(path, ec) > kPlatformProfileMaxBytes && !ec) {
    *error = WFormatString(u"the file is larger than %zu MiB, more than a record can be", kPlatformProfileMaxBytes >> 20);
    return false;
  }
  if (!NoValueGivenTwice(path, error)) return false;
  const std::vector<std::u16string> sections = PlatformProfileSectionNames(file.c_str());
  if (!HasSection(sections, u"Roundabout")) {
    *error = u"no [Roundabout] section";
    return false;
  }
  if (!ReadDetails(Section{file, u"Roundabout", error}, &data->details)) return false;
  for (int i = 1; HasSection(sections, u"Arm" + WFormatString(u"%i", i)); ++i) {
    if (i > kKmxFixtureMaxArms) {
      *error = u"more arms than a roundabout can have";
      return false;
    }
    KPN_INTEROP::KMXRoundaboutARMDetails arm;
    if (!ReadArm(Section{file, u"Arm" + WFormatString(u"%i", i), error}, &arm)) return false;
    data->arms.push_back(arm);
  }
  // Every value that reads is checked first, then every required one is there.
  if (!DetailsPresent(Section{file, u"Roundabout", error})) return false;
  for (size_t i = 1; i <= data->arms.size(); ++i)
    if (!ArmPresent(Section{file, u"Arm" + WFormatString(u"%i", int(i)), error})) return false;
  return true;
}
