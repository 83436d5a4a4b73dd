// The stored path: round trips in the binary and JSON forms (the JSON read back by Python's json),
// the binary layout of sub-reports and trailer, failing records, the shared-spine ring and the reader's
// bounds.
#include "PathRecordFixture.h"

#include "clay/CLAY_LIST.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

int32_t Count(const LinkedList &l) { return CountLListElements(&l); }

// Every unit position of every point of b lies within 1e-9 of a's.
void ExpectSamePositions(PathHeader *a, PathHeader *b) {
  // An ASSERT in a helper leaves only the helper, not the test. The counts must agree before the
  // walk, because the loop below ends with the shorter list and would pass over the points left in
  // the longer one.
  ASSERT_EQ(Count(a->Points), Count(b->Points));
  // The unit count comes from a alone and serves for both paths, so this suits only a copy built
  // on the same units. A point holds n + 1 unit entries: the last one has a position to compare,
  // but its angle is left out.
  const int32_t n = PathUnitCount(a);
  int32_t index = 0;
  for (auto *p = static_cast<PathPoint *>(a->Points.Head), *q = static_cast<PathPoint *>(b->Points.Head); p && q;
       p = NextRecord(p), q = NextRecord(q), ++index) {
    for (int32_t k = 0; k <= n; ++k) {
      EXPECT_NEAR(PathPointUnits(p)[k].Point.x, PathPointUnits(q)[k].Point.x, 1e-9) << "point " << index << " unit " << k;
      EXPECT_NEAR(PathPointUnits(p)[k].Point.y, PathPointUnits(q)[k].Point.y, 1e-9) << "point " << index << " unit " << k;
      if (k < n) {
        EXPECT_EQ(PathPointUnits(p)[k].Angle, PathPointUnits(q)[k].Angle);
      }
    }
    EXPECT_NEAR(p->FrontPathLocationPoint.x, q->FrontPathLocationPoint.x, 1e-9) << "point " << index;
    EXPECT_NEAR(p->RearPathLocationPoint.y, q->RearPathLocationPoint.y, 1e-9) << "point " << index;
    EXPECT_EQ(p->Section != nullptr, q->Section != nullptr);
  }
}

TEST_F(PathRecordTest, BinaryRoundTripWritesTheSameBytesAndRebuildsTheUnits) {
  struct Case {
    const char *what;
    TestVehicle vehicle;
    int32_t verticalClearance;
  };
  Case cases[] = {{"tractor and semitrailer", MakeTractorSemitrailer(), 0}, {"car, vertical clearance", MakeCar(), 1}};
  for (Case &c : cases) {
    PathHeader *source = Sample(c.vehicle, c.verticalClearance);
    const Bytes first = WriteBinary(source);
    PathHeader *copy = Blank();
    ASSERT_EQ(ReadBinary(first, copy), 1) << c.what;
    // The bytes written from the copy must equal those it was read from, so a written field that
    // the reader drops shows up here without a check of its own. The checks that follow look at
    // the links and counts behind the bytes.
    EXPECT_EQ(WriteBinary(copy), first) << c.what;

    EXPECT_EQ(copy->HostData.ID, 42) << c.what;
    EXPECT_EQ(std::u16string(sCharPtr(copy->HostData.Title)), u"Sample path");
    EXPECT_EQ(copy->VerticalClearance, c.verticalClearance);
    EXPECT_EQ(Count(copy->Models), 2) << c.what;
    EXPECT_EQ(Count(copy->Sections), 3) << c.what;
    EXPECT_EQ(Count(copy->MainReports), 1) << c.what;
    EXPECT_EQ(copy->ReadingFlag, 0);
    ExpectSamePositions(source, copy);
    // The sections keep their models and their start points.
    auto *third = static_cast<PathSection *>(copy->Sections.Tail);
    EXPECT_EQ(third->Model, copy->Models.Tail);
    EXPECT_EQ(static_cast<PathModel *>(copy->Models.Tail)->FirstSection, third);
    EXPECT_EQ(third->ControllingPLine.Vertexes(), 2);
    EXPECT_EQ(static_cast<PathSection *>(copy->Sections.Head)->StartPoint, copy->Points.Head);
    EXPECT_EQ(static_cast<PathSection *>(copy->Sections.Head)->Model, copy->Models.Head);
    // Clearance data: the unused slot 1 below the highest used one reads back as used.
    ASSERT_NE(copy->ClearanceData, nullptr);
    for (int32_t slot : {0, 1, 2}) EXPECT_EQ(copy->ClearanceData->Contours[slot].Valid, 1) << slot;
    EXPECT_EQ(copy->ClearanceData->Contours[3].Valid, 0);
    EXPECT_EQ(copy->ClearanceData->Contours[0].Depth, 100000);
    auto *body = static_cast<PathClearanceUnitBody *>(copy->ClearanceData->UnitBodies.Head);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(Count(body->Faces), 2);
    auto *line = static_cast<PathClearanceGroundLine *>(copy->ClearanceData->GroundLines.Head);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->SurfaceProfile.Vertexes(), 2);
    EXPECT_EQ(Count(line->GroundedSections), 1);
    EXPECT_EQ(Count(line->ContourSections[2]), 1);
    EXPECT_EQ(Count(line->ContourSections[1]), 0);
  }
}

TEST_F(PathRecordTest, JsonRoundTripKeepsTheTextAndPythonReadsIt) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *source = Sample(t);
  auto *model = static_cast<PathModel *>(source->Models.Head);
  model->LimitSteeringAngle = 30500;  // thousandths of a degree: whole degrees in JSON
  source->HostData.SurfaceCADObjectID.Valid = 1;
  source->ClearanceData->SurfaceCADObjectID.Valid = 1;
  for (uint32_t units : {STREAMUNITS_MetricKmh, STREAMUNITS_ImperialMph}) {
    const std::string first = WriteJson(source, units);
    EXPECT_NE(PythonJsonMembers(first, std::to_string(units)), "") << "Python's json refused the document";
    PathHeader *copy = Blank();
    ASSERT_EQ(ReadJson(first, copy, units), 1) << units;
    // The same units go to the writer and the reader. The half degree is lost in the first text
    // already: 30500 is written as 31 and reads back as 31000, which is written as 31 again, so
    // the two texts can still be equal.
    EXPECT_EQ(WriteJson(copy, units), first) << units;
    EXPECT_EQ(Count(copy->Models), 2);
    EXPECT_EQ(Count(copy->Sections), 3);
    EXPECT_EQ(static_cast<PathModel *>(copy->Models.Head)->LimitSteeringAngle, 31000) << units;
    EXPECT_EQ(copy->HostData.SurfaceCADObjectID.Valid, 0);
    ExpectSamePositions(source, copy);
    ASSERT_EQ(Count(copy->MainReports), 1);
    EXPECT_EQ(Count(static_cast<MainReport *>(copy->MainReports.Head)->SubReports),
              Count(static_cast<MainReport *>(source->MainReports.Head)->SubReports));
  }
}

TEST_F(PathRecordTest, SubReportsAreTaggedAndTheRecordEndsWithItsCheckWords) {
  TestVehicle t = MakeCar();
  PathHeader *p = Sample(t);
  MainReport report{};
  InitialiseEmbeddedMainReport(&report);
  // Four sub-reports go in, but two are written, tagged 506 and 508. The -2 given here comes out
  // as the ShapeGroupTypeID of the first, and a tag of 0 closes the list.
  CreateSubReport(&report, STRUCTID_SubReport_OutlineWithLoci, -2);
  CreateSubReport(&report, STRUCTID_SubReport_Origin, 0);
  CreateSubReport(&report, STRUCTID_SubReport_Chassis, 0);
  CreateSubReport(&report, STRUCTID_SubReport_Clearance, 0);
  FieldTape tape;
  WriteStreamDetails w;
  tape.InstallWriter(&w);
  ASSERT_EQ(WriteMainReportDetailsToStream(&w, u"MainReportDetails", &report), 1);
  EmptyMainReport(&report);
  std::vector<std::pair<std::u16string, int64_t>> tags;
  for (const TapeField &f : tape.fields)
    if (f.Name == u"SubObjectType" || f.Name == u"ShapeGroupTypeID") tags.emplace_back(f.Name, f.Integer);
  const std::vector<std::pair<std::u16string, int64_t>> expected = {
      {u"SubObjectType", 506}, {u"ShapeGroupTypeID", -2}, {u"SubObjectType", 508}, {u"SubObjectType", 0}};
  EXPECT_EQ(tags, expected) << "kinds 512 and 517 are not written";
  EXPECT_TRUE(tape.Has(u"EnvelopeHatchAngle"));
  // Occurrences count from 0, so this finds the second tag, 508; its first field is ZOrder, with
  // no ShapeGroupTypeID between.
  EXPECT_EQ(tape.fields[tape.Find(u"SubObjectType", 1) + 1].Name, u"ZOrder");

  const Bytes bytes = WriteBinary(p);
  // The last 20 bytes are five 4-byte words: the 0 that ends the tagged items, then the four check
  // words in order. The failing-record test patches the same words by counting back from the end.
  const Bytes trailer = Concat({LE(0, 4), LE(12345, 4), LE(67890, 4), LE(98765, 4), LE(43210, 4)});
  ASSERT_GT(bytes.size(), trailer.size());
  EXPECT_TRUE(std::equal(trailer.begin(), trailer.end(), bytes.end() - std::ptrdiff_t(trailer.size())));
}

TEST_F(PathRecordTest, FailingRecordsAndWhatTheyLeave) {
  TestVehicle t = MakeCar();
  PathHeader *source = Sample(t);
  const Bytes good = WriteBinary(source);
  auto patched = [&](size_t at, int32_t value) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
    return b;
  };
  struct Case {
    const char *what;
    Bytes bytes;
    int32_t expected;
    std::vector<const char *> log;
    bool untouched;  // the path keeps what it had
  };
  // Offset 0 holds the data version, size - 20 the closing item tag and size - 4 the fourth check
  // word, here 43211 instead of 43210. A version that is refused stops the read before the path is
  // changed, whereas damage near the end is met only when the path no longer has its old contents.
  const Case cases[] = {
      {"data version 0", patched(0, 0), -1, {}, true},
      {"item tag 117", patched(good.size() - 20, 117), -1, {"Data is corrupt"}, false},
      {"fourth check word", patched(good.size() - 4, 43211), -1, {"Data is truncated", "Data is corrupt"}, false},
      // Last: newer data mark the drawing, whose later records all give -16.
      {"newer data", patched(0, 180148), -16, {}, true},
  };
  for (const Case &c : cases) {
    std::filesystem::remove(log_);
    PathHeader *target = Sample(t);
    target->ReadingFlag = 0;
    EXPECT_EQ(ReadBinary(c.bytes, target), c.expected) << c.what;
    EXPECT_EQ(target->ReadingFlag, 0) << c.what;
    EXPECT_EQ(Count(target->Sections), c.untouched ? 3 : Count(target->Sections)) << c.what;
    if (c.untouched) {
      EXPECT_NE(target->ClearanceData, nullptr) << c.what;
    }
    for (const char *line : c.log) EXPECT_NE(Log().find(line), std::string::npos) << c.what << ": " << line;
    // The target is the last path taken from the fixture. Dropping it and lowering count_ gives
    // its slot to the next case and leaves source, which was taken first, alone.
    DropPath(&paths_[count_ - 1]);
    --count_;
  }
}

// Every prefix of a record fails: those that end in the first part (up to the path's own library, a
// thirteenth of those inside it) or in the second (from the end of the library on). The library's rows
// are the library body's concern.
class PathRecordPrefixTest : public PathRecordTest {
 protected:
  void CheckPrefixes(bool firstPart) {
    TestVehicle t = MakeCar();
    PathHeader *source = Sample(t);
    // One short main report keeps the item without the default report's thirty sub-reports. Reading
    // completes a report with the sub-reports it lacks: the block has none to offer here, so that the
    // short report reads back as it was written.
    auto *report = static_cast<MainReport *>(source->MainReports.Head);
    // One sub-report is left when head and tail are the same record. The loop ends because
    // releasing the tail also unlinks it; an empty list, with both ends null, does not enter it.
    while (report->SubReports.Head != report->SubReports.Tail) {
      auto *sub = static_cast<SubReport_Header *>(report->SubReports.Tail);
      ReleaseSubReport(&sub);
    }
    // The destructor puts the list back however the function is left, also by an ASSERT that
    // returns early. The order of the members counts: list is bound first, kept then copies the
    // full list, and only after that does the constructor body clear it.
    struct SetAsideMissing {
      LinkedList &list = gGlobals->MissingSubReportSource.SubReports;
      LinkedList kept = list;
      SetAsideMissing() { list = LinkedList{}; }
      ~SetAsideMissing() { list = kept; }
    } setAside;
    const Bytes whole = WriteBinary(source);
    // The library follows the header, graphics, controlling object, spine block and "ObjectType" 100.
    BinaryWriter head;
    // These calls must follow the order and the fields of the path writer. If something is added
    // before the library there and not here, both offsets come out too small and the thinned range
    // no longer falls on the library alone.
    WriteHostInterfaceDataToStream(&head.ws, u"Path", &source->HostData);
    WriteLongToStream(&head.ws, u"VerticalClearance", source->VerticalClearance);
    WriteGraphicDetailsToStream(&head.ws, u"Graphics", &source->Graphics);
    WriteControllingObjectDataToStream(&head.ws, u"ControllingObjectData", &source->ControllingObjectData);
    WriteSpineVehicleToStream(&head.ws, u"Path", source);
    WriteLongToStream(&head.ws, u"ObjectType", 100);
    const size_t libraryStart = head.Finish().size();
    BinaryWriter library;
    WriteLibraryToStream(&library.ws, u"VehicleData", source->VehicleData);
    const size_t libraryEnd = libraryStart + library.Finish().size();
    ASSERT_LT(libraryEnd, whole.size());
    PathHeader *target = Blank();
    // The ranges are half open and meet at libraryEnd, so the two tests together run from length 0
    // to one short of the whole record.
    const size_t from = firstPart ? 0 : libraryEnd, to = firstPart ? libraryEnd : whole.size();
    for (size_t length = from; length < to; ++length) {
      // Lengths within 64 bytes of either end of the library are all tried; between them only
      // multiples of 13 are. With a library starting at 1000, lengths up to 1064 are read, 1065 is
      // skipped and 1066 (13 * 82) is read. In the second range nothing is skipped, since length
      // is already past the library.
      const bool inside = length > libraryStart + 64 && length + 64 < libraryEnd;
      if (inside && length % 13 != 0) continue;
      const Bytes prefix(whole.begin(), whole.begin() + std::ptrdiff_t(length));
      ASSERT_EQ(ReadBinary(prefix, target), -1) << length << " of " << whole.size();
    }
    // The same target has taken all the failed reads, so a good read now shows that none of them
    // left it unfit for use.
    EXPECT_EQ(ReadBinary(whole, target), 1);
    EXPECT_EQ(WriteBinary(target), whole);
  }
};

TEST_F(PathRecordPrefixTest, UpToTheLibraryEveryPrefixFails) { CheckPrefixes(true); }
TEST_F(PathRecordPrefixTest, AfterTheLibraryEveryPrefixFails) { CheckPrefixes(false); }

TEST_F(PathRecordTest, ReadingIntoAPathOfARingLeavesTheOtherTwoSharing) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *a = Sample(t);
  const Bytes bytes = WriteBinary(a);
  PathHeader *b = Blank();
  PathHeader *c = Blank();
  // a -> b -> c -> a, all on a's vehicle and library.
  for (PathHeader *p : {b, c}) {
    p->SpineVehicle = a->SpineVehicle;
    p->VehicleData = a->VehicleData;
  }
  a->RingNext = b, b->RingNext = c, c->RingNext = a;
  a->RingPrevious = c, b->RingPrevious = a, c->RingPrevious = b;
  SpineVehicle *shared = a->SpineVehicle;
  LibraryFileDetails *library = a->VehicleData;

  // Reading replaces a's vehicle and library, so a leaves the ring and is linked to itself, while
  // b and c close up into a ring of two and keep the old pair.
  ASSERT_EQ(ReadBinary(bytes, a), 1);
  EXPECT_EQ(a->RingNext, a);
  EXPECT_EQ(a->RingPrevious, a);
  EXPECT_NE(a->SpineVehicle, shared);
  EXPECT_NE(a->VehicleData, library);
  EXPECT_EQ(b->RingNext, c);
  EXPECT_EQ(c->RingNext, b);
  EXPECT_EQ(b->RingPrevious, c);
  EXPECT_EQ(b->SpineVehicle, shared);
  EXPECT_EQ(c->SpineVehicle, shared);
  EXPECT_EQ(c->VehicleData, library);
}

// Counts beyond the in-memory records fail before anything is written past them; the tape changes one
// count and leaves the rest, so a reader that went on would read past the end of the record.
TEST_F(PathRecordTest, CountsBeyondTheRecordsFail) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *source = Sample(t);
  const FieldTape recorded = Record(source);
  struct Case {
    const char16_t *field;
    // Counted from 0 among the fields of the same name, so 1 stands for the second one on the
    // tape.
    int occurrence;
    int32_t value;
  };
  const Case cases[] = {
      {u"NumberOfSpines", 0, 0},      {u"NumberOfSpines", 0, 1024},     {u"NumberOfGuidedAxles", 1, 5},
      {u"TotalLinkages", 0, 33},      {u"TotalLinkages", 0, -1},        {u"TotalAxlesFront", 0, 21},
      {u"TotalAxlesRear", 1, 21},     {u"TotalSubaxles", 2, 22},        {u"TotalSubaxles", 0, -1},
      {u"ValidContours", 0, 7},       {u"ValidContours", 1, 7},         {u"Count", 0, -1},
      {u"SectionsCount", 0, -1},
  };
  PathHeader *target = Blank();
  for (const Case &c : cases) {
    FieldTape tape = recorded;
    tape.At(c.field, c.occurrence).Integer = c.value;
    EXPECT_EQ(Replay(tape, target, kCurrentDataVersion), -1)
        << std::string(c.field, c.field + std::char_traits<char16_t>::length(c.field)) << " " << c.value;
  }
  // The tape itself reads back whole: every name the writer wrote is the one the reader asks for.
  FieldTape tape = recorded;
  EXPECT_EQ(Replay(tape, target, kCurrentDataVersion), 1) << tape.mismatch;
  // Success alone would not notice fields left over; the read position must also have reached the
  // end of the tape.
  EXPECT_EQ(tape.next, tape.fields.size());
}

}  // namespace

namespace {

TEST_F(PathRecordTest, WarningSymbolsOfDataBefore180138AreVehicleGroundedOnVerticalClearancePaths) {
  TestVehicle t = MakeCar();
  struct Case {
    int32_t version;
    int32_t verticalClearance;
    int16_t expected;
  };
  // Both conditions are needed for the change: 5 becomes 23 only for data before 180138 on a path
  // with vertical clearance. Version 180138 itself, and older data without vertical clearance,
  // keep 5.
  const Case cases[] = {{180137, 1, 23}, {180138, 1, 5}, {180137, 0, 5}};
  for (const Case &c : cases) {
    PathHeader *source = Sample(t, c.verticalClearance);
    auto *symbol = static_cast<WarningSymbol *>(ALLOCATE_RECORD(STRUCTID_WarningSymbol, int32_t(sizeof(WarningSymbol))));
    symbol->TestID = 5;
    AddToLList(symbol, &source->HostData.WarningSymbols);
    FieldTape tape = Record(source);
    PathHeader *target = Blank();
    ASSERT_EQ(Replay(tape, target, c.version), 1) << c.version << ": " << tape.mismatch;
    auto *read = static_cast<WarningSymbol *>(target->HostData.WarningSymbols.Head);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->TestID, c.expected) << c.version << " vertical clearance " << c.verticalClearance;
    DropPath(&paths_[--count_]);
    DropPath(&paths_[--count_]);
  }
}

TEST_F(PathRecordTest, ARecordWithoutItsCheckWordsFails) {
  TestVehicle t = MakeCar();
  FieldTape tape = Record(Sample(t));
  // Fields are taken out by name, so the rest of the tape stays whole and the failure comes from
  // the missing check words alone.
  for (auto name : {u"CheckLong1", u"CheckLong2", u"CheckLong3", u"CheckLong4"}) tape.EraseAll(name);
  EXPECT_EQ(Replay(tape, Blank(), kCurrentDataVersion), -1);
  EXPECT_NE(Log().find("Data is corrupt"), std::string::npos);
}

}  // namespace
