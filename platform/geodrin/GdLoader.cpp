/*
** The civil data file: a line-based text form of the stand-in's own, read by one loader and by the script
** command CIVILLOAD <file>. One statement per line, "#" starts a comment line, names with spaces are
** written in double quotes; numbers are read independent of the locale and must be finite:
**
**   settings <units> <speed unit> <driving direction>
**   surface <name> <mesh file>                  (the host surface's mesh text, beside the data file)
**     state outofdate|stale                     (of the last surface)
**   site <name>
**   style alignment|profile|alignment-labels|profile-labels <name>
**   alignment <name> [<site>]                   then, for it:
**     type <1-4> | start <station> | line x0 y0 x1 y1 | curve x0 y0 x1 y1 dx dy
**   profile <name> surface <surface> | profile <name> layout      (on the last alignment); then:
**     tangent s0 e0 s1 e1
**   view <name> x y <horizontal scale> <vertical scale> s0 s1 e0 e1  (of the last alignment)
**   folder <folder> <alignment>
**   assembly <name> x0 y0 x1 y1                 then: subassembly <name> <layer> | target <type> <name>
**   corridor <name>                             then:
**     corridorsettings <region lock mode> <automatic rebuild 0|1>
**     baseline <name> <alignment> <profile> | region <name> <assembly> [<start> <end>]
**     featureline <code> x y z x y z ...  | offsetfeatureline <offset 0-15> <code> x y z ...
**     code <name> | corridorsurface <name> <link code>
**
** Outside input: at most 16 MiB and lines of at most 4096 bytes; a bad line stops the load with
** "<file>:<line>: <message>"; what the lines before it made stays.
*/
#include "platform/geodrin/GdFields.h"

#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdFiles.h"
#include "platform/win/WinString.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>

namespace {

// Both limits are inclusive: a text of exactly 16 MiB and a line of exactly 4096 bytes still load,
// one byte more is refused.
constexpr size_t kMaxBytes = size_t(16) << 20;
constexpr size_t kMaxLine = 4096;

// Thrown while one line is being split or carried out. It holds only the message; gdLoadDataText
// catches it and puts the file name and line number in front.
struct BadLine {
  std::u16string message;
};

// Splits a line into words; a double-quoted word may hold spaces.
std::vector<std::string> Words(const std::string &line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw BadLine{u"a quoted name is not closed"};
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// Turns one split line at a time into calls on the civil document. Statements such as surface,
// alignment or corridor keep the id of what they made, and later statements act on that latest
// object, so the order of lines in the file matters. The caller must run endStatement() after each
// statement(), also after a failed one, to let go of the document.
class Loader {
 public:
  Loader(VdDbDatabase *db, std::u16string folder) : db_(db), folder_(std::move(folder)) {}

  // The words must hold at least the keyword, since w[0] is read unchecked. words_ points at the
  // caller's vector, so the helpers that use it work only during this call.
  void statement(const std::vector<std::string> &w) {
    words_ = &w;
    const std::string &k = w[0];
    if (k == "settings") {
      need(4);
      GdOpen<GdDocument> d(document(), VdOpenMode::kForWrite);
      d->setDrawingUnits(integer(1));
      d->setSpeedUnit(integer(2));
      d->setDrivingDirection(integer(3));
    } else if (k == "surface") {
      need(3);
      std::string mesh;
      // The folder is put straight in front of the name, so it must be empty or end in its
      // separator: "data/" and "road.txt" give "data/road.txt".
      const std::u16string path = folder_ + Utf8ToUtf16(w[2]);
      // The mesh is read before the surface is added, so an unreadable file leaves no surface
      // without a mesh behind.
      if (!VdReadWholeFile(path.c_str(), &mesh)) throw BadLine{u"the mesh file \"" + path + u"\" does not read"};
      surface_ = doc()->addSurface(name(1));
      GdOpen<GdSurface>(surface_, VdOpenMode::kForWrite)->setMeshFromText(mesh);
    } else if (k == "state") {
      need(2);
      GdOpen<GdSurface> s(current(surface_, u"surface"), VdOpenMode::kForWrite);
      if (w[1] == "outofdate") s->setOutOfDate(true);
      else if (w[1] == "stale") s->setReferenceStale(true);
      else throw BadLine{u"a surface's state is outofdate or stale"};
    } else if (k == "site") {
      need(2);
      doc()->addSite(name(1));
    } else if (k == "style") {
      need(3);
      const GdStyleKind kinds[] = {kGdAlignmentStyle, kGdProfileStyle, kGdAlignmentLabelSet, kGdProfileLabelSet};
      const char *names[] = {"alignment", "profile", "alignment-labels", "profile-labels"};
      for (size_t i = 0; i < 4; ++i)
        if (w[1] == names[i]) {
          doc()->addStyle(kinds[i], name(2));
          return;
        }
      // Reached only when no kind matched, because a match returns from inside the loop.
      throw BadLine{u"unknown style kind"};
    } else if (k == "alignment") {
      need(2, 3);
      VdDbObjectId site;
      // Without a third word the site id stays null and is passed on that way.
      if (w.size() == 3) site = find(doc()->sites(), name(2), u"site");
      alignment_ = doc()->addAlignment(name(1), {}, {}, {}, site);
    } else if (k == "type" || k == "start" || k == "line" || k == "curve") {
      GdOpen<GdAlignment> a(current(alignment_, u"alignment"), VdOpenMode::kForWrite);
      // The comma runs need() before the values are read, so a short line is refused before a
      // missing word is indexed. Points take two words each: for a curve, words 1-2 and 3-4 are
      // the ends and 5-6 the direction.
      if (k == "type") need(2), a->setAlignmentType(integer(1));
      else if (k == "start") need(2), a->setStartStation(number(1));
      else if (k == "line") need(5), a->addFixedLine(point(1), point(3));
      else need(7), a->addFixedCurve(point(1), point(3), VdGeVector3d(number(5), number(6), 0));
    } else if (k == "profile") {
      need(3, 4);
      const VdDbObjectId a = current(alignment_, u"alignment");
      // need(3, 4) lets both lengths through, so each form checks its own: a surface profile
      // without a surface name, or a layout profile with a fourth word, ends in the error below.
      if (w[2] == "surface" && w.size() == 4)
        profile_ = doc()->addProfileFromSurface(name(1), a, find(doc()->surfaces(), name(3), u"surface"), {}, {}, {});
      else if (w[2] == "layout" && w.size() == 3)
        profile_ = doc()->addProfileByLayout(name(1), a, {}, {}, {});
      else
        throw BadLine{u"a profile is made from a surface or by layout"};
    } else if (k == "tangent") {
      need(5);
      GdOpen<GdProfile>(current(profile_, u"profile"), VdOpenMode::kForWrite)
          ->addFixedTangent({number(1), number(2)}, {number(3), number(4)});
    } else if (k == "view") {
      need(10);
      // point(2) takes words 2 and 3, which is why the scales start at word 4.
      doc()->addProfileView(name(1), current(alignment_, u"alignment"), point(2), number(4), number(5), number(6),
                            number(7), number(8), number(9));
    } else if (k == "folder") {
      need(3);
      const VdDbObjectId a = find(doc()->alignments(), name(2), u"alignment");
      // The lookup above left the document open for read in docHolder_. It is closed here so that
      // the loader does not still hold it when the next line opens it for write.
      docHolder_.reset();
      GdOpen<GdDocument>(document(), VdOpenMode::kForWrite)->addAlignmentToFolder(name(1), a);
    } else if (k == "assembly") {
      need(6);
      assembly_ = doc()->addAssembly(name(1), point(2), point(4));
    } else if (k == "subassembly") {
      need(3);
      GdSubassembly s;
      s.name = name(1);
      s.layer = name(2);
      GdOpen<GdAssembly>(current(assembly_, u"assembly"), VdOpenMode::kForWrite)->addSubassembly(s);
    } else if (k == "target") {
      need(3);
      GdOpen<GdAssembly> a(current(assembly_, u"assembly"), VdOpenMode::kForWrite);
      if (a->subassemblies().empty()) throw BadLine{u"a target needs a subassembly before it"};
      // The target goes to the subassembly added last: with three of them the index is 2. The
      // check above keeps size() - 1 from wrapping round on an empty list.
      a->addTargetDeclaration(a->subassemblies().size() - 1, GdTargetDeclaration{integer(1), name(2)});
    } else if (k == "corridor") {
      need(2);
      corridor_ = doc()->addCorridor(name(1));
      // The index counts within one corridor. Kept past this point, it would let a region or
      // feature line of the new corridor use a baseline number from the previous one.
      baseline_.reset();
    } else {
      corridorStatement(k);
    }
  }

 private:
  void corridorStatement(const std::string &k) {
    const std::vector<std::string> &w = *words_;
    // Checked before the corridor is opened, so a misspelt keyword is reported as unknown and not
    // as a missing corridor.
    if (k != "baseline" && k != "region" && k != "featureline" && k != "offsetfeatureline" && k != "code" &&
        k != "corridorsurface" && k != "corridorsettings")
      throw BadLine{u"unknown statement"};
    GdOpen<GdCorridor> c(current(corridor_, u"corridor"), VdOpenMode::kForWrite);
    if (k == "corridorsettings") {
      need(3);
      c->setRegionLockMode(integer(1));
      const int32_t automatic = integer(2);
      // Checked before the conversion to bool, so that a 2 is an error and does not quietly count
      // as off.
      if (automatic != 0 && automatic != 1) throw BadLine{u"automatic rebuild is 0 or 1"};
      c->setAutomaticRebuild(automatic == 1);
    } else if (k == "baseline") {
      need(4);
      const VdDbObjectId a = find(doc()->alignments(), name(2), u"alignment");
      VdDbObjectId profile;
      {
        // The inner block closes the alignment again before addBaseline is called with its id.
        GdOpen<GdAlignment> alignment(a, VdOpenMode::kForRead);
        for (const VdDbObjectId &id : alignment->profiles())
          if (GdOpen<GdProfile>(id, VdOpenMode::kForRead)->name() == name(3)) profile = id;
      }
      if (profile.isNull()) throw BadLine{u"the alignment has no profile of that name"};
      baseline_ = c->addBaseline(name(1), a, profile);
    } else if (k == "region") {
      need(3, 5);
      // need() accepts three to five words, but four would be a start station without an end.
      if (w.size() == 4) throw BadLine{u"a region's stations come in pairs"};
      const size_t b = currentBaseline();
      const size_t r = c->addRegion(b, name(1), find(doc()->assemblies(), name(2), u"assembly"));
      if (w.size() == 5) c->setRegionStations(b, r, number(3), number(4));
    } else if (k == "featureline" || k == "offsetfeatureline") {
      const bool offset = k == "offsetfeatureline";
      // Index of the first coordinate; the code name is the word before it. "featureline EP 0 0 0
      // 10 0 0" has 8 words, and 8 - 2 = 6 makes two points, the fewest allowed.
      const size_t first = offset ? 3 : 2;
      if (w.size() < first + 6 || (w.size() - first) % 3 != 0) throw BadLine{u"a feature line needs points x y z"};
      const size_t b = currentBaseline();
      // setFeatureLines takes the main and the offset lines together, so both are copied, one is
      // extended, and both are handed back. Passing only the changed part would drop the rest.
      std::vector<GdFeatureLineCollection> main = c->baselines()[b].mainFeatureLines;
      std::vector<std::vector<GdFeatureLineCollection>> offsets = c->baselines()[b].offsetFeatureLines;
      std::vector<GdFeatureLineCollection> *collections = &main;
      if (offset) {
        const int32_t n = integer(1);
        if (n < 0 || n > 15) throw BadLine{u"an offset baseline is numbered 0 to 15"};
        // Grows the list just far enough for the number: with no offsets yet, number 2 makes three
        // entries, of which 0 and 1 stay empty.
        if (offsets.size() <= size_t(n)) offsets.resize(size_t(n) + 1);
        collections = &offsets[size_t(n)];
      }
      const std::u16string code = name(first - 1);
      std::vector<VdGePoint3d> points;
      for (size_t i = first; i < w.size(); i += 3) points.push_back(VdGePoint3d(number(i), number(i + 1), number(i + 2)));
      GdFeatureLineCollection *collection = nullptr;
      for (GdFeatureLineCollection &existing : *collections)
        if (existing.codeName == code) collection = &existing;
      // A code used before gets another line in its own collection; a new code starts one. The
      // pointer stays valid because nothing is added to the list after this.
      if (!collection) collection = &collections->emplace_back(GdFeatureLineCollection{code, {}});
      collection->lines.push_back(std::move(points));
      c->setFeatureLines(b, main, offsets);
    } else if (k == "code") {
      need(2);
      std::vector<std::u16string> codes = c->codes();
      codes.push_back(name(1));
      c->setCodes(codes);
    } else {
      need(3);
      // The third argument is built from the surface's name: "Top" gives "Top Edge".
      c->addCorridorSurface(name(1), {name(2)}, name(1) + u" Edge", true);
    }
  }

  // Both counts include the keyword, so need(3) means a keyword and two values. With most left at
  // 0 the count must match exactly.
  void need(size_t least, size_t most = 0) {
    const size_t n = words_->size();
    if (n < least || n > (most ? most : least)) throw BadLine{u"wrong number of values"};
  }
  std::u16string name(size_t i) const { return Utf8ToUtf16((*words_)[i]); }
  double number(size_t i) const {
    const std::string &word = (*words_)[i];
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be used up, so "12abc" fails. The finite test is needed because
    // from_chars also accepts "inf" and "nan".
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
      throw BadLine{u"\"" + Utf8ToUtf16(word) + u"\" is not a number"};
    return value;
  }
  int32_t integer(size_t i) const {
    const double value = number(i);
    // The range is tested before the cast, as converting a double that does not fit is undefined.
    // "3.0" and "1e3" pass as whole numbers; -2147483648 is refused, since the limit is the same
    // on both sides.
    if (value != std::floor(value) || std::fabs(value) > 2147483647.0) throw BadLine{u"a whole number is expected"};
    return int32_t(value);
  }
  VdGePoint3d point(size_t i) const { return VdGePoint3d(number(i), number(i + 1), 0); }
  VdDbObjectId document() { return GdDocument::ensure(db_); }
  // The document open for read for one call.
  std::unique_ptr<GdOpen<GdDocument>> docHolder_;
  // The pointer is meant for use within the current statement. The document stays open after the
  // call, until endStatement() or another reset closes it; a second doc() opens it anew before the
  // earlier opening is closed.
  GdDocument *doc() {
    docHolder_ = std::make_unique<GdOpen<GdDocument>>(document(), VdOpenMode::kForRead);
    return docHolder_->get();
  }
  VdDbObjectId find(const std::vector<VdDbObjectId> &ids, const std::u16string &wanted, const char16_t *what);
  // An id is null until its statement has run, so this turns a line out of order, such as a
  // tangent before any profile, into a clear message.
  static VdDbObjectId current(const VdDbObjectId &id, const char16_t *what) {
    if (id.isNull()) throw BadLine{std::u16string(u"no ") + what + u" before this line"};
    return id;
  }
  size_t currentBaseline() const {
    if (!baseline_) throw BadLine{u"no baseline before this line"};
    return *baseline_;
  }

 public:
  void endStatement() { docHolder_.reset(); }

 private:
  VdDbDatabase *db_;
  std::u16string folder_;
  const std::vector<std::string> *words_ = nullptr;
  VdDbObjectId surface_, alignment_, profile_, assembly_, corridor_;
  // Optional because 0 is a valid index and cannot stand for "none".
  std::optional<size_t> baseline_;
};

// Returns the first id whose object has the wanted name, ignoring ASCII case, and throws when
// there is none. Ids that do not open are skipped. The name is copied out so that the object can
// be closed before the comparison, on a match as well.
VdDbObjectId Loader::find(const std::vector<VdDbObjectId> &ids, const std::u16string &wanted, const char16_t *what) {
  for (const VdDbObjectId &id : ids) {
    VdDbObject *object = nullptr;
    if (vdbOpenObject(object, id, VdOpenMode::kForRead) != Vd_eOk) continue;
    std::u16string found;
    if (auto *a = GdAlignment::cast(object)) found = a->name();
    else if (auto *s = GdSurface::cast(object)) found = s->name();
    else if (auto *t = GdSite::cast(object)) found = t->name();
    else if (auto *m = GdAssembly::cast(object)) found = m->name();
    object->close();
    if (GdSameName(found, wanted)) return id;
  }
  throw BadLine{std::u16string(u"no ") + what + u" \"" + wanted + u"\""};
}

}  // namespace

VdStatus gdLoadDataText(VdDbDatabase *database, const std::string &text, const std::u16string &fileName,
                        const std::u16string &folder, std::u16string *error) {
  auto failed = [&](size_t line, const std::u16string &message) {
    if (error) *error = fileName + u":" + GdNumber(double(line)) + u": " + message;
    return Vd_eInvalidInput;
  };
  if (!database) return failed(0, u"no drawing is open");
  if (text.size() > kMaxBytes) return failed(0, u"the file is too large");
  Loader loader(database, folder);
  size_t at = 0, number = 0;
  while (at < text.size()) {
    ++number;
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // Steps over the newline. In a last line without one, end is the text's size, so at passes it
    // and the loop ends; a final newline does not produce an extra empty line.
    at = end + 1;
    // Takes off the carriage return of a CRLF ending before the length is checked, so it does not
    // count towards the limit.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLine) return failed(number, u"the line is too long");
    if (line.find('\0') != std::string::npos) return failed(number, u"the line holds a NUL character");
    try {
      const std::vector<std::string> words = Words(line);
      if (words.empty() || words[0][0] == '#') continue;
      loader.statement(words);
      // Lets go of the document between lines, because the next statement may open it for write,
      // as settings does.
      loader.endStatement();
    } catch (const BadLine &bad) {
      loader.endStatement();
      return failed(number, bad.message);
    } catch (const GdException &e) {
      loader.endStatement();
      return failed(number, e.message());
    }
  }
  return Vd_eOk;
}

// A null or empty path counts as an unreadable file and gives Vd_eFileAccess, while a fault in the
// contents gives Vd_eInvalidInput.
VdStatus gdLoadDataFile(VdDbDatabase *database, const char16_t *path, std::u16string *error) {
  std::string text;
  const std::u16string file = path ? path : u"";
  if (file.empty() || !VdReadWholeFile(file.c_str(), &text)) {
    if (error) *error = file + u": the file does not read";
    return Vd_eFileAccess;
  }
  // Keeps the last separator in the folder, which the mesh path relies on: "data/civil.txt" gives
  // "data/". A bare file name gives an empty folder, so mesh names are then used as written.
  const size_t slash = file.find_last_of(u"/\\");
  return gdLoadDataText(database, text, file, slash == std::u16string::npos ? u"" : file.substr(0, slash + 1), error);
}

void gdRegisterCommands() {
  vdedRegCmds()->addCommand(u"GEODRIN", u"CIVILLOAD", u"CIVILLOAD", kVdCmdModal, [] {
    std::u16string path;
    if (vdGetString(u"Civil data file: ", &path) != kVdRtNorm) {
      vdutPrintf(u"*Cancel*\n");
      return Vd_eInvalidInput;
    }
    VdDbDatabase *db = vdDocDatabase();
    if (!db) {
      vdutPrintf(u"No drawing is open.\n");
      return Vd_eNotApplicable;
    }
    std::u16string error;
    // On failure, error already names the file and, for a bad line, its number, so it is printed
    // as it is.
    const VdStatus s = gdLoadDataFile(db, path.c_str(), &error);
    if (s == Vd_eOk) vdutPrintf(u"Loaded civil data \"%ls\".\n", path.c_str());
    else vdutPrintf(u"Cannot load civil data: %ls\n", error.c_str());
    return s;
  });
}
