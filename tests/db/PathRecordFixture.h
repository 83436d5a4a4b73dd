// Stored paths for the path-record tests: paths of the test vehicles with sections, two models, points,
// default reports and hand-built clearance data; and a tape of typed fields (name, type, value) that a
// writer records and a reader replays through the host-filer callbacks, checking every name. Legacy
// data are made by editing a recorded tape: fields removed, inserted or changed by name.
#pragma once
#include "tests/drv/PathFixture.h"

#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_MODULES.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_DEFAULTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_DBFILE.h"
#include "db/DB_FileReadLibrary.h"
#include "db/DB_FileReadPaths.h"
#include "drv/DRV_3DMemory.h"
#include "tests/db/JsonFixture.h"
#include "tests/db/StreamFixture.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// ---- The tape ------------------------------------------------------------------------------------------

// A tape field of this name answers a read under any name (a legacy field named by its caller).
inline const std::u16string kAnyName = u"*";

// The type letter decides which slot holds the value: 'l', 's' and 'c' use Integer, 'd' and 'f'
// use Real, 't' uses Text. An 'i' field carries no value, so a replay checks only its place in the
// order.
struct TapeField {
  char Type;  // 'l' long, 's' short, 'd' double, 'f' float, 't' text, 'c' char, 'i' identifier
  std::u16string Name;
  int64_t Integer = 0;
  double Real = 0.0;
  std::u16string Text;
};

// Installed streams keep a plain pointer to the tape, so it must outlive them and stay at the same
// address while they are in use. Edits belong between a recording and the next InstallReader,
// because next is an index into fields.
class FieldTape {
 public:
  std::vector<TapeField> fields;
  // Index of the field the next read must match. Only a successful Take advances it, so after a
  // failed replay it still points at the field that did not fit, and after a complete one it
  // equals fields.size().
  size_t next = 0;
  std::string mismatch;  // the first name or type the reader asked for out of turn

  static TapeField Long(std::u16string name, int32_t v) { return {'l', std::move(name), v, 0.0, {}}; }
  static TapeField Double(std::u16string name, double v) { return {'d', std::move(name), 0, v, {}}; }
  static TapeField Text(std::u16string name, std::u16string v) { return {'t', std::move(name), 0, 0.0, std::move(v)}; }
  // Makes one 'd' field holding one number, exactly as Double does; it does not expand into
  // several coordinates.
  static TapeField Point(std::u16string name, double v) { return Double(std::move(name), v); }

  // Index of the occurrence-th field named name at or after from; fields.size() when there is none.
  size_t Find(const std::u16string &name, int occurrence = 0, size_t from = 0) const {
    // The && short-circuits, so occurrence counts down only on a matching name. With names A, B, A
    // and occurrence 1, index 0 lowers it to 0, index 1 leaves it alone and index 2 is returned.
    for (size_t i = from; i < fields.size(); ++i)
      if (fields[i].Name == name && occurrence-- == 0) return i;
    return fields.size();
  }
  bool Has(const std::u16string &name) const { return Find(name) < fields.size(); }
  // The reference points into fields, so an Insert or EraseAll makes it unusable. A missing name
  // fails the test but still returns the last field, which lets the caller carry on; the tape must
  // therefore not be empty.
  TapeField &At(const std::u16string &name, int occurrence = 0, size_t from = 0) {
    const size_t i = Find(name, occurrence, from);
    EXPECT_LT(i, fields.size()) << "no field " << std::string(name.begin(), name.end());
    return i < fields.size() ? fields[i] : fields.back();
  }
  // Removes every field named name in [from, to).
  void EraseAll(const std::u16string &name, size_t from = 0, size_t to = SIZE_MAX) {
    // Going backwards means an erase shifts only fields already visited. The test compares before
    // it decrements, so from 1 and to 3 visit indices 2 and 1, and from 0 ends without using a
    // wrapped index. The min turns the SIZE_MAX default into the end of the tape.
    for (size_t i = std::min(to, fields.size()); i-- > from;)
      if (fields[i].Name == name) fields.erase(fields.begin() + std::ptrdiff_t(i));
  }
  // The new fields go before index at, in list order, and at equal to fields.size() appends.
  // Indices found earlier at or beyond this place move up by the number of fields added.
  void Insert(size_t at, std::initializer_list<TapeField> add) {
    fields.insert(fields.begin() + std::ptrdiff_t(at), add.begin(), add.end());
  }
  // Copies the half-open range [from, to), so later edits of the tape leave the slice alone. It
  // needs from <= to <= fields.size().
  std::vector<TapeField> Slice(size_t from, size_t to) const {
    return {fields.begin() + std::ptrdiff_t(from), fields.begin() + std::ptrdiff_t(to)};
  }

  // A write stream that records onto this tape.
  void InstallWriter(WriteStreamDetails *s) {
    *s = WriteStreamDetails{};
    s->Status = 1;
    // The callbacks capture nothing; each finds its tape through this pointer, which Of casts
    // back. It has to be set after the assignment above, which resets the whole stream.
    s->HostFilerContext = this;
    s->WriteLong = [](WriteStreamDetails *w, const char16_t *n, int32_t v) { return Of(w)->Put({'l', n, v, 0.0, {}}); };
    s->WriteShort = [](WriteStreamDetails *w, const char16_t *n, uint16_t v) { return Of(w)->Put({'s', n, v, 0.0, {}}); };
    s->WriteDouble = [](WriteStreamDetails *w, const char16_t *n, double v) { return Of(w)->Put({'d', n, 0, v, {}}); };
    // Widening a float to double is exact, so the reader's cast back to float restores the same
    // value.
    s->WriteFloat = [](WriteStreamDetails *w, const char16_t *n, float v) { return Of(w)->Put({'f', n, 0, v, {}}); };
    // A null text is recorded as an empty one, because a string cannot be built from a null
    // pointer. On replay the two look the same.
    s->WriteString = [](WriteStreamDetails *w, const char16_t *n, const char16_t *v) {
      return Of(w)->Put({'t', n, 0, 0.0, v ? v : u""});
    };
    s->WriteChar = [](WriteStreamDetails *w, const char16_t *n, uint8_t v) { return Of(w)->Put({'c', n, v, 0.0, {}}); };
    // Only the name and position are kept; the identifier's content is dropped, so a replay cannot
    // restore it.
    s->WriteCADObjectIdentifier = [](WriteStreamDetails *w, const char16_t *n, const CADObjectIdentifier *) {
      return Of(w)->Put({'i', n, 0, 0.0, {}});
    };
  }
  // A read stream of data version `version` that replays this tape from its start.
  void InstallReader(ReadStreamDetails *s, int32_t version) {
    *s = ReadStreamDetails{};
    // Rewinding and clearing the old mismatch lets one tape be replayed several times, with edits
    // in between.
    next = 0;
    mismatch.clear();
    s->Status = 1;
    s->DataVersion = version;
    s->HostFilerContext = this;
    // The read callbacks share one pattern: Take returns null when the field does not fit, and
    // then the target stays untouched while -1 becomes both the stream's Status and the return
    // value.
    s->ReadLong = [](ReadStreamDetails *r, const char16_t *n, int32_t *t) {
      const TapeField *f = Of(r)->Take('l', n);
      if (!f) return r->Status = -1;
      *t = int32_t(f->Integer);
      return 1;
    };
    s->ReadShort = [](ReadStreamDetails *r, const char16_t *n, uint16_t *t) {
      const TapeField *f = Of(r)->Take('s', n);
      if (!f) return r->Status = -1;
      *t = uint16_t(f->Integer);
      return 1;
    };
    s->ReadDouble = [](ReadStreamDetails *r, const char16_t *n, double *t) {
      const TapeField *f = Of(r)->Take('d', n);
      if (!f) return r->Status = -1;
      *t = f->Real;
      return 1;
    };
    s->ReadFloat = [](ReadStreamDetails *r, const char16_t *n, float *t) {
      const TapeField *f = Of(r)->Take('f', n);
      if (!f) return r->Status = -1;
      *t = float(f->Real);
      return 1;
    };
    s->ReadString = [](ReadStreamDetails *r, const char16_t *n, char16_t *buffer, int32_t capacity) {
      const TapeField *f = Of(r)->Take('t', n);
      if (!f) return r->Status = -1;
      // Keeps one place for the terminator, so capacity must be at least 1. With capacity 4 the
      // text "Title" arrives as "Tit" plus a zero at index 3; cutting a text short still counts as
      // a successful read.
      const size_t keep = std::min(f->Text.size(), size_t(capacity - 1));
      std::copy(f->Text.begin(), f->Text.begin() + std::ptrdiff_t(keep), buffer);
      buffer[keep] = 0;
      return 1;
    };
    s->ReadChar = [](ReadStreamDetails *r, const char16_t *n, uint8_t *t) {
      const TapeField *f = Of(r)->Take('c', n);
      if (!f) return r->Status = -1;
      *t = uint8_t(f->Integer);
      return 1;
    };
    // This callback receives no field name, so it passes null and Take checks the type alone. The
    // caller's identifier is left as it was.
    s->ReadCADObjectIdentifier = [](ReadStreamDetails *r, CADObjectIdentifier *) {
      return Of(r)->Take('i', nullptr) ? 1 : (r->Status = -1);
    };
  }

 private:
  template <typename Stream>
  static FieldTape *Of(Stream *s) { return static_cast<FieldTape *>(s->HostFilerContext); }
  int32_t Put(TapeField f) {
    fields.push_back(std::move(f));
    return 1;
  }
  // Hands out the current field and steps on, or returns null and stays put. The pointer is good
  // only until fields changes. Fields left over after the last read go unnoticed here; a test sees
  // them by comparing next with fields.size().
  const TapeField *Take(char type, const char16_t *name) {
    if (next >= fields.size()) {
      if (mismatch.empty()) mismatch = "read past the end";
      return nullptr;
    }
    const TapeField &f = fields[next];
    // The wildcard name frees a field from the name check only; its type must still match.
    const bool nameOk = !name || f.Name == name || f.Name == kAnyName;
    if (f.Type != type || !nameOk) {
      // Only the first mismatch is kept, since the cursor does not move and later reads may fail
      // merely as a result of it. A message reads like "field 3: asked l Count, tape has d
      // Length".
      if (mismatch.empty()) {
        const std::u16string asked = name ? name : u"";
        mismatch = "field " + std::to_string(next) + ": asked " + std::string(1, type) + " " +
                   std::string(asked.begin(), asked.end()) + ", tape has " + std::string(1, f.Type) + " " +
                   std::string(f.Name.begin(), f.Name.end());
      }
      return nullptr;
    }
    ++next;
    return &f;
  }
};

// ---- Probes -------------------------------------------------------------------------------------------

inline int32_t ProbePut(ReadStreamDetails *r, char type, const char16_t *name) {
  // The probe works in reverse: a read adds a field to the tape instead of consuming one. A null
  // name is stored as empty, which still replays for identifiers because they are read without a
  // name.
  static_cast<FieldTape *>(r->HostFilerContext)->fields.push_back({type, name ? name : u"", 0, 0.0, {}});
  return 1;
}

// The fields a shared reader consumes at version, each of value 0 (lists end at once).
inline std::vector<TapeField> Probe(int32_t version, const std::function<void(ReadStreamDetails *)> &read) {
  FieldTape tape;
  ReadStreamDetails r{};
  r.Status = 1;
  r.DataVersion = version;
  r.HostFilerContext = &tape;
  // Unlike the replay callbacks, the probe's accept a null target. A target that is given is
  // zeroed, so the reader never acts on an unset value.
  r.ReadLong = [](ReadStreamDetails *s, const char16_t *n, int32_t *t) {
    if (t) *t = 0;
    return ProbePut(s, 'l', n);
  };
  r.ReadShort = [](ReadStreamDetails *s, const char16_t *n, uint16_t *t) {
    if (t) *t = 0;
    return ProbePut(s, 's', n);
  };
  r.ReadDouble = [](ReadStreamDetails *s, const char16_t *n, double *t) {
    if (t) *t = 0.0;
    return ProbePut(s, 'd', n);
  };
  r.ReadFloat = [](ReadStreamDetails *s, const char16_t *n, float *t) {
    if (t) *t = 0.0f;
    return ProbePut(s, 'f', n);
  };
  r.ReadString = [](ReadStreamDetails *s, const char16_t *n, char16_t *buffer, int32_t capacity) {
    if (buffer && capacity > 0) buffer[0] = 0;
    return ProbePut(s, 't', n);
  };
  r.ReadChar = [](ReadStreamDetails *s, const char16_t *n, uint8_t *t) {
    if (t) *t = 0;
    return ProbePut(s, 'c', n);
  };
  r.ReadCADObjectIdentifier = [](ReadStreamDetails *s, CADObjectIdentifier *) { return ProbePut(s, 'i', nullptr); };
  read(&r);
  // The probe callbacks never touch Status, so a value other than 1 here was set by the reader
  // itself, for instance on refusing a zero.
  EXPECT_EQ(r.Status, 1) << "probe at " << version;
  return tape.fields;
}

// ---- The fixture ---------------------------------------------------------------------------------------------

class PathRecordTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    ASSERT_EQ(CreateUnitsList(), 1);
    ASSERT_EQ(CreateDefaultLineTypes(), 1);
    ASSERT_EQ(SetDefaultSettings(1), 1);
    // The process id and the test name keep test processes running side by side from sharing a log
    // file.
    log_ = std::filesystem::temp_directory_path() /
           ("pathrecord-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv");
    const std::u16string file = log_.u16string();
    std::copy(file.begin(), file.end(), block_->EventLogFile);
    // std::copy moves only the characters, so the terminator is added by hand. The path must be
    // shorter than the EventLogFile array; nothing here checks it.
    block_->EventLogFile[file.size()] = 0;
    block_->EventLogEnabled = 1;
  }
  void TearDown() override {
    // The paths go first, while the reports, line types and units set up for them still exist. The
    // base TearDown comes last because block_ is used in between.
    for (PathHeader *&p : paths_) DropPath(&p);
    ShutDownReports();
    ReleaseLineTypes(&block_->TemplateDrawingSettings);
    ReleaseUnitsList();
    // The error_code overload does not throw, so a test that logged nothing, or a SetUp that
    // stopped before naming the log, still tears down normally.
    std::error_code ignored;
    std::filesystem::remove(log_, ignored);
    PathTest::TearDown();
  }
  std::string Log() const {
    // Binary mode returns line ends exactly as written. If the file does not exist the result is
    // an empty string.
    std::ifstream in(log_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // An empty path to read into (no vehicle), dropped by TearDown.
  PathHeader *Blank() {
    PathHeader *path = nullptr;
    EXPECT_EQ(CreatePath(0, 0, 1.0, 0, nullptr, &path), 1);
    // Storing the path here is what lets TearDown find it. Each call uses up one slot, so paths_
    // must have a free one.
    paths_[count_++] = path;
    return path;
  }

  // A path of t's vehicle: three sections (the first two of the first model, the third of a second
  // model), each of three steps whose units turn a little, the default main report with discrete
  // offsets, and clearance data with faces, a ground line and contours in slots 0 and 2. The library is
  // validated as a read one is, so that a read-back writes the same.
  PathHeader *Sample(const TestVehicle &t, int32_t verticalClearance = 0) {
    PathHeader *p = MakePath(t, 0);
    p->VerticalClearance = verticalClearance;
    p->HostData.ID = 42;
    CopyTosChar(SCHAR_TAG, &p->HostData.Title, u"Sample path");
    const int32_t n = PathUnitCount(p);
    double x = 1000.0, y = -2000.0;
    for (int32_t section = 0; section < 3; ++section) {
      // The second model has to be made between the second and third sections, so that only the
      // last section comes after it.
      if (section == 2) CreatePathModel(p, nullptr)->LimitSteeringPercent = 9000;
      PathSection *s = CreatePathSection(p, nullptr, nullptr);
      s->SectionNumber = section + 1;
      s->Command = 1;
      s->RequestedSteeringAngle = 0.1 * (section + 1);
      // The requested point lies 30 ahead in x, but the three steps of a section cover only 7.5,
      // so the stored points stop well short of it.
      s->RequestedPoint = {x + 30.0, y + 5.0, 0.0};
      CopyTosChar(SCHAR_TAG, &s->Title, section == 0 ? u"Start & turn" : u"Section");
      // Only the second section gets overturn values and only the third a controlling line, so a
      // round trip that mixes up sections shows in the result.
      if (section == 1) {
        s->RequestedDriveFlags = 0x4;
        s->RequestedSideOverturnInDU = 0.25;
        s->RequestedSideOverturnGripPoint = {x, y, 0.5};
      }
      if (section == 2) {
        s->ControllingPLine.Add(x, y, 0.0, 0.0, 0, nullptr);
        s->ControllingPLine.Add(x + 20.0, y + 3.0, 0.0, 0.25, 0, nullptr);
        s->ControllingPLineEndOffset = 20.0;
      }
      for (int32_t step = 0; step < 3; ++step) {
        PathPoint *q = Step(p, s, 2.5);
        x += 2.5;
        // The first section runs straight along x, the second climbs 0.3 a step and the third 0.6.
        // After nine steps the path ends at x = 1022.5, y = -1997.3.
        y += 0.3 * section;
        UnitLocation *u = PathPointUnits(q);
        // Only the first unit gets a point here. The spine calculation at the end of the step must
        // follow both this and the angle loop, as it works from these values.
        u[0].Point = {x, y, 0.0};
        for (int32_t k = 0; k < n; ++k) {
          // Every unit and step gets its own angle: in the second section, third step, second unit
          // it is pi + 0.01 * 3 * 2 - 0.02 = pi + 0.04.
          u[k].Angle = GEN_PI + 0.01 * (step + 1) * (k + 1) - 0.02 * section;
          u[k].EFCutInPtOffset = 0.1 * k + 0.01 * step;
          for (int32_t h = 0; h < 5; ++h) u[k].AxleHeightAdjustment[h] = verticalClearance ? 0.001 * (h + 1) : 0.0;
        }
        q->PhysicalSteeringAngle = 0.05 * step;
        // This is progress along x alone, running from 2.5 to 22.5; the sideways drift of the
        // later sections is not counted.
        q->DistanceFromStartofPathInDU = x - 1000.0;
        q->DriveModeUsed = 1;
        CalculateSpinePointsFromAngles(p, q, 1);
      }
    }
    MainReport *report = AddMainReport(0, p->HostData.Settings, p, &p->MainReports.Head, &p->MainReports.Tail, nullptr);
    EXPECT_NE(report, nullptr);
    // EXPECT does not end the function, so the pointer is tested again before use.
    if (report && report->SubReports.Head) {
      auto *sub = static_cast<SubReport_Header *>(report->SubReports.Head);
      // The larger offset goes in first, leaving the final order to the sort call after the loop.
      for (int32_t offset : {5000000, 2000000}) {
        auto *o = static_cast<SubReportDiscreteOffset *>(
            ALLOCATE_RECORD(STRUCTID_SubReportDiscreteOffset, int32_t(sizeof(SubReportDiscreteOffset))));
        o->Header.Owner = sub;
        o->DiscreteOffset = offset;
        AddToLList(o, &sub->DiscreteOffsets);
      }
      SortSubReportDiscreteOffsetList(sub);
    }
    AddClearanceData(p);
    // This stream carries only a status and a data version. No callbacks are installed, so the
    // validation has to work on the library already in memory.
    ReadStreamDetails validation;
    validation.Status = 1;
    validation.DataVersion = kCurrentDataVersion;
    EXPECT_EQ(ValidateLibraryAfterRead(&validation, p->VehicleData), 1);
    return p;
  }

  // Builds one unit body with two faces and one ground line, all hanging from p->ClearanceData.
  // That pointer is overwritten, so the path should not have clearance data yet.
  static void AddClearanceData(PathHeader *p) {
    auto *data = static_cast<PathClearanceData *>(ALLOCATE_RECORD(STRUCTID_PathClearanceData, int32_t(sizeof(PathClearanceData))));
    data->Header.Owner = p;
    p->ClearanceData = data;
    data->FirstProfileOriginPoint = {500.0, 600.0, 0.0};
    data->Contours[0] = {1, 100000, 0x00FF00};
    data->Contours[2] = {1, 0, 0x007FFF};
    auto *body = static_cast<PathClearanceUnitBody *>(ALLOCATE_RECORD(STRUCTID_PathClearanceUnitBody, int32_t(sizeof(PathClearanceUnitBody))));
    body->UnitNo = 1;
    body->InRangeDist = 7.5;
    // Must stay the square of InRangeDist: 7.5 * 7.5 = 56.25.
    body->InRangeDistSQRD = 56.25;
    body->MidPointOffset = 3.25;
    AddToLList(body, &data->UnitBodies);
    // The side number is worked into the corners so that the faces differ: corner 3 of side 6 is
    // {3, 7.5, -1.5}, of side 1 {3, 1.25, -1.5}.
    for (int16_t side : {1, 6}) {
      auto *face = static_cast<PathClearanceUnitBodyFace *>(
          ALLOCATE_RECORD(STRUCTID_PathClearanceUnitBodyFace, int32_t(sizeof(PathClearanceUnitBodyFace))));
      face->FaceNo = side;
      face->Side = side;
      for (int32_t c = 0; c < 4; ++c) face->FaceDefinition[c] = {double(c), 1.25 * side, -0.5 * c};
      AddToLList(face, &body->Faces);
    }
    auto *line = static_cast<PathClearanceGroundLine *>(ALLOCATE_RECORD(STRUCTID_PathClearanceGroundLine, int32_t(sizeof(PathClearanceGroundLine))));
    line->Flags = 2;
    line->ProfileZScale = 10.0;
    // The line crosses the first section at right angles: x stays 1001 while y goes from -2004 to
    // -1996, which agrees with the Angle of pi/2 and Length of 8 below. Change the end points and
    // those two must follow.
    line->StartPt = {1001.0, -2004.0, 0.0};
    line->EndPt = {1001.0, -1996.0, 0.0};
    line->Angle = GEN_PI / 2;
    line->Length = 8.0;
    line->SurfaceProfile.Add(0.0, 10.0, 0.0, 0.0, 0, nullptr);
    line->SurfaceProfile.Add(8.0, 10.5, 0.0, 0.0, 0, nullptr);
    line->VehicleBottomProfile.Add(1.0, 10.2, 0.0, 0.0, 0, nullptr);
    line->VehicleBottomProfile.Add(7.0, 10.1, 0.0, 0.0, 0, nullptr);
    // Set by hand, like the stretches below, and not worked out from the two profiles.
    line->MinDistMaxDepth = -0.05;
    // Each list gets a newly allocated record, so no record is shared between lists. The contour
    // slots, 0 and 2, are the ones given Contours entries above.
    for (LinkedList *list : {&line->GroundedSections, &line->ContourSections[0], &line->ContourSections[2]}) {
      auto *stretch = static_cast<PathCrossSectionGroundedSection *>(
          ALLOCATE_RECORD(STRUCTID_PathCrossSectionGroundedSection, int32_t(sizeof(PathCrossSectionGroundedSection))));
      stretch->StartStation = 2.0;
      stretch->EndStation = 3.5;
      AddToLList(stretch, list);
    }
    AddToLList(line, &data->GroundLines);
  }

  // Without a status pointer the write must succeed or the test fails. Passing one hands the
  // result to the caller instead, so a refused write can be tested too.
  static Bytes WriteBinary(PathHeader *p, int32_t *status = nullptr) {
    BinaryWriter w;
    const int32_t s = WritePathDetailsToStream(&w.ws, u"Path", p);
    if (status) *status = s;
    else EXPECT_EQ(s, 1);
    return w.Finish();
  }
  // The status is returned unchecked, so a test can feed in damaged or shortened bytes and expect
  // a failure.
  static int32_t ReadBinary(const Bytes &bytes, PathHeader *p) {
    BinaryReader r(bytes, 0);
    return ReadPathDetailsFromStream(&r.rs, u"Path", p);
  }
  static std::string WriteJson(PathHeader *p, uint32_t units) {
    JsonWriter w(units);
    EXPECT_EQ(WritePathDetailsToStream(&w.ws, u"Path", p), 1);
    return w.Text();
  }
  static int32_t ReadJson(const std::string &text, PathHeader *p, uint32_t units) {
    JsonReader r(text, 0, units);
    return ReadPathDetailsFromStream(&r.rs, u"Path", p);
  }
  // The writer points at the local tape but is finished with before the return, so the returned
  // tape can be freely copied, edited and replayed.
  static FieldTape Record(PathHeader *p) {
    FieldTape tape;
    WriteStreamDetails w;
    tape.InstallWriter(&w);
    EXPECT_EQ(WritePathDetailsToStream(&w, u"Path", p), 1);
    return tape;
  }
  // Replays the tape into p with data version version (the tape's own "DataVersion" is set to it).
  static int32_t Replay(FieldTape &tape, PathHeader *p, int32_t version) {
    // The tape is taken by reference: this edit stays in it, and next and mismatch can be examined
    // after the call.
    tape.At(u"DataVersion").Integer = version;
    ReadStreamDetails r;
    // The stream starts at version 0, so the version under test has to reach the reader through
    // the tape's own field.
    tape.InstallReader(&r, 0);
    const int32_t status = ReadPathDetailsFromStream(&r, u"Path", p);
    return status;
  }

  std::filesystem::path log_;
};
