// Filing of engine entities through the host's DWG and DXF filers: a test kind whose record writes one
// field of each type drives the host-filer back-end and the base entity's framing (required objects,
// the older layouts, the subclass marker).
#include "HOST/VRX/OE_Filer.h"
#include "HOST/VRX/OE_Settings.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDwgFiler.h"
#include "platform/vendrak/VdDxfFiler.h"
#include "tests/oe/EntityFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// The test kind's record: one field of each type after its data version.
struct Fields {
  int32_t version = kCurrentDataVersion;
  int32_t whole = 0;
  uint16_t small = 0;
  double real = 0.0;
  float single = 0.0f;
  std::u16string text;
  uint8_t byte = 0;
  CADObjectIdentifier object{};
};

// The kind under test. Its read takes the fields in exactly the order its write puts them, because
// a field that meets a value of another type fails the stream. A field added to one side has to be
// added at the same place in the other.
class FieldEntity : public TestEntity {
 public:
  // The settings are kept because a read into an entity without a record has to create one.
  FieldEntity(MelbrinCadEntity *record, DrawingSettings *settings) : TestEntity(record), settings_(settings) {}

  const char16_t *mlbGetDXFSubClassName() const override { return u"ostrTestMarker"; }
  void mlbFileWrite(WriteStreamDetails *s, int32_t mode) const override {
    modes.push_back(mode);
    WriteLongToStream(s, u"DataVersion", fields.version);
    // The stream carries the version just written, as the read sets it from the version it has
    // just read.
    s->DataVersion = fields.version;
    WriteLongToStream(s, u"Whole", fields.whole);
    WriteShortToStream(s, u"Small", fields.small);
    WriteDoubleToStream(s, u"Real", fields.real);
    WriteFloatToStream(s, u"Single", fields.single);
    WriteStringToStream(s, u"Text", fields.text.c_str());
    WriteCharToStream(s, u"Byte", fields.byte);
    WriteCADObjectIdentifierToStream(s, u"Object", &fields.object);
  }
  void mlbFileRead(ReadStreamDetails *s, int32_t mode) override {
    modes.push_back(mode);
    int32_t version = 0;
    // A version that cannot be read ends here, with the fields untouched and no record created.
    if (ReadLongFromStream(s, u"DataVersion", &version) != STREAM_OK) return;
    s->DataVersion = version;
    // A stored 0 stands for an entity without a record. Returning before the next line is what
    // leaves such an entity with a null record.
    if (version == 0) return;
    // A record already present is kept, so a test can prepare its lists before the read and still
    // hold references into it afterwards.
    if (!GetEngineRecord()) SetEngineRecord(TestKind::NewRecord(settings_));
    fields.version = version;
    // Room for 63 UTF-16 units and the terminator; the longest text written here takes 13, the
    // surrogate pair counting as two.
    char16_t text[64] = {};
    // The single results go unchecked because a failure stays in the stream's status and the reads
    // after it then do nothing.
    ReadLongFromStream(s, u"Whole", &fields.whole);
    ReadShortFromStream(s, u"Small", &fields.small);
    ReadDoubleFromStream(s, u"Real", &fields.real);
    ReadFloatFromStream(s, u"Single", &fields.single);
    ReadStringFromStream(s, u"Text", text, 64);
    fields.text = text;
    ReadCharFromStream(s, u"Byte", &fields.byte);
    ReadCADObjectIdentifierFromStream(s, u"Object", &fields.object);
  }

  // The mode of each call in order, 0 for DWG and 1 for DXF. Mutable because the write is const.
  mutable std::vector<int32_t> modes;
  Fields fields;

 private:
  DrawingSettings *settings_;
};

class FilingTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    // The lists are static and outlive a test, so each test has to start by emptying them.
    Notices().clear();
    Texts().clear();
  }
  // An entity outside the database with the database's defaults; with a record unless told otherwise.
  std::unique_ptr<FieldEntity> Make(bool withRecord = true) {
    // The entity is owned by the test and never added to the database, yet it needs the defaults
    // for a layer, which a null required object resolves to.
    auto e = std::make_unique<FieldEntity>(withRecord ? TestKind::NewRecord(settings_) : nullptr, settings_);
    e->setDatabaseDefaults(database_.get());
    return e;
  }
  // The record part of the DWG layout as the kind writes it, after the host data.
  void WriteHostDataAndRecord(const FieldEntity &e, VdDwgFiler *filer) {
    // The qualified call bypasses the override, so the host's own data is written without the
    // engine part, and the test can then place an older layout behind the record.
    e.VdDbEntity::dwgOutFields(filer);
    // The first member is the DWG filer and the second the DXF filer; the one that is set picks
    // the back-end.
    HostFilerContext context{filer, nullptr};
    WriteStreamDetails stream;
    InitHostFilerWriteStream(&stream, &context);
    e.mlbFileWrite(&stream, 0);
    ASSERT_EQ(stream.Status, STREAM_OK);
  }
  VdDbObjectId NewObject() { return AddEntity(); }

  // Static because the callbacks below are plain function pointers without a fixture to reach.
  static std::vector<int32_t> &Notices() {
    static std::vector<int32_t> ids;
    return ids;
  }
  static std::vector<std::u16string> &Texts() {
    static std::vector<std::u16string> texts;
    return texts;
  }
  static int32_t GetTextOf(int32_t id, char16_t *buffer, int32_t bytes, const char16_t *, const char16_t *,
                           const char16_t *, const char16_t *) {
    Notices().push_back(id);
    // The size arrives in bytes while the copy counts 16-bit units, hence the division by two.
    WStrCpy(buffer, size_t(bytes) / 2, u"This drawing holds objects of an older layout.");
    return 1;
  }
  static int32_t ShowText(const char16_t *text) {
    Texts().push_back(text);
    return 1;
  }
};

TEST_F(FilingTest, EveryFieldTypeRoundTripsInBothForms) {
  const VdDbObjectId watched = NewObject();
  for (const bool dxf : {false, true}) {
    SCOPED_TRACE(dxf ? "DXF" : "DWG");
    auto source = Make();
    Fields &f = source->fields;
    f.whole = -2000000123;
    // Above 32767, so a sign extended on the way through a 16-bit group would change it. The byte
    // 0xA5 does the same above 127.
    f.small = 0xFEDC;
    f.real = -1234567.891011;
    // 0.1 has no exact binary form, so the value shows whether the float survives the DXF double
    // group and its text without losing bits.
    f.single = 0.1f;
    // A character outside ASCII and one outside the 16-bit range, which takes a surrogate pair in
    // UTF-16.
    f.text = u"Kerb \u00e9 \U0001F697 end";
    f.byte = 0xA5;
    ASSERT_EQ(SetCADObjectIdfromObjectId(&f.object, watched), 1);
    // Without a record, so the read also has to create one.
    auto target = Make(false);

    if (dxf) {
      VdDxfFiler out(database_.get());
      ASSERT_EQ(source->dxfOutFields(&out), Vd_eOk);
      // Through DXF text, as a file holds it.
      std::vector<VdDxfGroup> groups;
      ASSERT_TRUE(VdDxfTextToGroups(VdDxfGroupsToText(out.groups()), &groups));
      // Skips the host's own groups, whose number is no concern of this test; the engine's groups
      // begin after the marker.
      size_t at = 0;
      while (at < groups.size() && !(groups[at].code == 100 && groups[at].text == u"ostrTestMarker")) ++at;
      ASSERT_LT(at, groups.size());
      std::vector<int> codes;
      for (size_t i = at + 1; i < groups.size(); ++i) codes.push_back(groups[i].code);
      // Version, the six plain fields, then the identifier: its size and type (70) and the flag alone.
      EXPECT_EQ(codes, (std::vector<int>{90, 90, 70, 140, 140, 300, 280, 70, 70, 280}));
      VdDxfFiler in(database_.get());
      in.setGroups(groups);
      ASSERT_EQ(target->dxfInFields(&in), Vd_eOk);
      EXPECT_TRUE(in.atEnd());
    } else {
      VdDwgFiler filer(database_.get());
      ASSERT_EQ(source->dwgOutFields(&filer), Vd_eOk);
      bool rawFloat = false;
      for (const VdFilerValue &v : filer.values())
        if (v.kind == VdFilerKind::Bytes) {
          float bits = 0;
          // Each raw value has to be four bytes long, so a second field type stored as raw bytes
          // of another size would fail here.
          ASSERT_EQ(v.bytes.size(), sizeof bits);
          std::memcpy(&bits, v.bytes.data(), sizeof bits);
          rawFloat = std::memcmp(&bits, &f.single, sizeof bits) == 0;
        }
      EXPECT_TRUE(rawFloat) << "the float is stored as its own four bytes";
      filer.rewind();
      ASSERT_EQ(target->dwgInFields(&filer), Vd_eOk);
      // Reaching the end shows that the required objects behind the record were consumed too, not
      // just the fields.
      EXPECT_TRUE(filer.atEnd());
    }
    const Fields &g = target->fields;
    EXPECT_EQ(g.version, kCurrentDataVersion);
    EXPECT_EQ(g.whole, f.whole);
    EXPECT_EQ(g.small, f.small);
    EXPECT_EQ(g.real, f.real);
    EXPECT_EQ(g.single, 0.1f);
    EXPECT_EQ(g.text, f.text);
    EXPECT_EQ(g.byte, f.byte);
    // DXF carries no object references: the identifier comes back cleared.
    if (dxf) {
      CADObjectIdentifier cleared{};
      EXPECT_EQ(std::memcmp(&g.object, &cleared, sizeof cleared), 0);
    } else {
      EXPECT_EQ(_impCompairCADObjectIds(&g.object, &f.object), 1);
    }
    // A list of one element: the write ran exactly once, and in the mode of its form.
    EXPECT_EQ(source->modes, std::vector<int32_t>{dxf ? 1 : 0});
    EXPECT_EQ(target->modes, std::vector<int32_t>{dxf ? 1 : 0});
  }
}

TEST_F(FilingTest, AFailedFieldStopsTheFieldsAfterIt) {
  // DXF: a 16-bit field meets group 90; DWG: a 16-bit field meets a double.
  VdDxfFiler dxf(database_.get());
  // The first group suits the first read and the third suits the last one. Only the middle one is
  // wrong, so the failure of the last read can come from nothing but the kept status.
  dxf.writeInt32(90, 7);
  dxf.writeInt32(90, 8);
  dxf.writeDouble(140, 2.5);
  VdDwgFiler dwg(database_.get());
  dwg.writeInt32(u"a", 7);
  dwg.writeDouble(u"b", 8.0);
  dwg.writeDouble(u"c", 2.5);
  for (const bool useDxf : {false, true}) {
    SCOPED_TRACE(useDxf ? "DXF" : "DWG");
    HostFilerContext context{useDxf ? nullptr : &dwg, useDxf ? &dxf : nullptr};
    ReadStreamDetails stream;
    InitHostFilerReadStream(&stream, &context);
    // Set by hand because no version field is read from this stream.
    stream.DataVersion = kCurrentDataVersion;
    int32_t whole = 0;
    // A value that is not stored anywhere, to show that a failed read leaves its output alone.
    uint16_t small = 99;
    double real = 0.0;
    EXPECT_EQ(ReadLongFromStream(&stream, u"a", &whole), STREAM_OK);
    EXPECT_EQ(whole, 7);
    EXPECT_EQ(ReadShortFromStream(&stream, u"b", &small), STREAM_Error);
    EXPECT_EQ(small, 99);
    EXPECT_EQ(ReadDoubleFromStream(&stream, u"c", &real), STREAM_Error);
    EXPECT_EQ(real, 0.0);
    // Position 1 means that the mismatched value was not consumed either.
    EXPECT_EQ(useDxf ? dxf.position() : dwg.position(), 1u) << "nothing read after the failure";
  }
  // A stream whose status is not 1 writes nothing.
  VdDwgFiler out(database_.get());
  HostFilerContext context{&out, nullptr};
  WriteStreamDetails stream;
  InitHostFilerWriteStream(&stream, &context);
  stream.Status = STREAM_Error;
  EXPECT_EQ(WriteLongToStream(&stream, u"a", 1), STREAM_Error);
  EXPECT_TRUE(out.values().empty());
}

TEST_F(FilingTest, AnEntityWithoutRecordIsASingleZeroAndReadsNoRequiredObjects) {
  auto source = Make(false);
  // The host's part is written alone to measure it, so the difference in length is what the engine
  // added.
  VdDwgFiler hostOnly(database_.get()), filer(database_.get());
  source->VdDbEntity::dwgOutFields(&hostOnly);
  ASSERT_EQ(source->dwgOutFields(&filer), Vd_eOk);
  ASSERT_EQ(filer.values().size(), hostOnly.values().size() + 1);
  EXPECT_EQ(filer.values().back().kind, VdFilerKind::Int32);
  EXPECT_EQ(filer.values().back().integer, 0);

  // The reader's list stays as it was: not even the settings object is added.
  VdDbObjectId settingsObject;
  ASSERT_TRUE(GetDrawingSettingsFromDatabase(database_.get(), &settingsObject));
  auto target = Make(false);
  const VdDbObjectId kept = NewObject();
  // Listed before the read, so both a cleared list and an added settings object would change the
  // count of 1 checked below.
  target->AddRequiredObjectId(kept);
  filer.rewind();
  ASSERT_EQ(target->dwgInFields(&filer), Vd_eOk);
  EXPECT_TRUE(filer.atEnd());
  EXPECT_EQ(target->GetCountOfRequiredObjects(), 1);
  EXPECT_EQ(target->GetEngineRecord(), nullptr);

  // DXF: the marker and a group 90 with 0.
  VdDxfFiler dxf(database_.get());
  ASSERT_EQ(source->dxfOutFields(&dxf), Vd_eOk);
  ASSERT_GE(dxf.groups().size(), 2u);
  EXPECT_EQ(dxf.groups()[dxf.groups().size() - 2].text, u"ostrTestMarker");
  EXPECT_EQ(dxf.groups().back().code, 90);
  EXPECT_EQ(dxf.groups().back().integer, 0);
  dxf.rewind();
  EXPECT_EQ(target->dxfInFields(&dxf), Vd_eOk);
  EXPECT_TRUE(dxf.atEnd());
}

TEST_F(FilingTest, AKindThatFilesNoRecordStillReadsBack) {
  // The base stores a lone 0 for the record it cannot write; the required objects end there too.
  ASSERT_TRUE(GetDrawingSettingsFromDatabase(database_.get(), nullptr));
  TestEntity source(TestKind::NewRecord(settings_));
  source.setDatabaseDefaults(database_.get());
  // Listed but not expected in the file: the total below grows by the lone 0 and by no count or
  // pointer.
  source.AddRequiredObjectId(NewObject());
  VdDwgFiler hostOnly(database_.get()), filer(database_.get());
  source.VdDbEntity::dwgOutFields(&hostOnly);
  ASSERT_EQ(source.dwgOutFields(&filer), Vd_eOk);
  ASSERT_EQ(filer.values().size(), hostOnly.values().size() + 1);
  TestEntity target(nullptr);
  filer.rewind();
  EXPECT_EQ(target.dwgInFields(&filer), Vd_eOk);
  EXPECT_TRUE(filer.atEnd());
}

TEST_F(FilingTest, RequiredObjectsAreWrittenWithTheSettingsObjectAndReadBack) {
  VdDbObjectId settingsObject;
  ASSERT_TRUE(GetDrawingSettingsFromDatabase(database_.get(), &settingsObject));
  ASSERT_FALSE(settingsObject.isNull());
  const VdDbObjectId a = NewObject(), b = NewObject();
  auto layerOf = [&](const FieldEntity &e) { return e.layerId(); };
  struct Case {
    const char *name;
    std::vector<VdDbObjectId> listed;
    bool nullFirst;
    std::vector<VdDbObjectId> written;  // the layer stands for the null entry
  };
  const Case cases[] = {
      {"holds the settings object: its own count", {settingsObject, a}, false, {settingsObject, a}},
      {"lacks it: n + 1, appended last", {a, b}, false, {a, b, settingsObject}},
      {"a null entry is the entity's layer", {a}, true, {VdDbObjectId(), a, settingsObject}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto source = Make();
    if (c.nullFirst) source->AddRequiredObjectId(VdDbObjectId());
    for (const VdDbObjectId &id : c.listed) source->AddRequiredObjectId(id);
    // Null entries become the entity's layer, as the writer stores them. The third case thus
    // expects layer, a, settings object.
    std::vector<VdDbObjectId> expected = c.written;
    for (VdDbObjectId &id : expected)
      if (id.isNull()) id = layerOf(*source);
    VdDwgFiler filer(database_.get());
    ASSERT_EQ(source->dwgOutFields(&filer), Vd_eOk);
    const std::vector<VdFilerValue> &v = filer.values();
    ASSERT_GT(v.size(), expected.size());
    // The required objects are the last thing written, so the count is found from the end: with
    // three pointers it is the fourth value from the back.
    const size_t countAt = v.size() - expected.size() - 1;
    EXPECT_EQ(v[countAt].integer, int64_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(v[countAt + 1 + i].kind, VdFilerKind::HardPointer);
      EXPECT_EQ(uint64_t(v[countAt + 1 + i].integer), expected[i].handle) << i;
    }

    // Read back: the stored pointers in order (the own layer is never listed).
    auto target = Make(false);
    // An entry from before the read, which has to vanish. In the first case b is not in the file,
    // so a list that was merely extended would show it.
    target->AddRequiredObjectId(b);
    filer.rewind();
    ASSERT_EQ(target->dwgInFields(&filer), Vd_eOk);
    std::vector<VdDbObjectId> read;
    // Required objects are numbered from 1.
    for (int32_t i = 1; i <= target->GetCountOfRequiredObjects(); ++i) {
      VdDbObjectId id;
      target->GetRequiredObject(i, &id);
      read.push_back(id);
    }
    // The layer is written but not listed again on reading, so the third case reads back as a and
    // the settings object.
    std::vector<VdDbObjectId> stored;
    for (const VdDbObjectId &id : expected)
      if (id != target->layerId()) stored.push_back(id);
    EXPECT_EQ(read, stored);
  }
}

TEST_F(FilingTest, ADamagedRequiredObjectCountFailsAtOnce) {
  ASSERT_TRUE(GetDrawingSettingsFromDatabase(database_.get(), nullptr));
  auto source = Make();
  source->AddRequiredObjectId(NewObject());
  VdDwgFiler written(database_.get());
  ASSERT_EQ(source->dwgOutFields(&written), Vd_eOk);
  // The true count is 2, the listed object and the appended settings object. So 3 is one more than
  // the file holds, and the extremes must fail without a long loop or a huge allocation.
  for (const int32_t count : {-1, 3, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(count);
    // A fresh copy for each count, taken from the undamaged values.
    std::vector<VdFilerValue> values = written.values();
    for (VdFilerValue &v : values)
      if (v.name == u"RequiredObjectCount") v.integer = count;
    VdDwgFiler damaged(database_.get());
    damaged.writeValues(values);
    auto target = Make(false);
    EXPECT_EQ(target->dwgInFields(&damaged), Vd_eDwgFilerError);
  }
}

TEST_F(FilingTest, OlderLayoutsAfterTheRecordAreReadByVersion) {
  Fill(SLOT_GetString, GetTextOf);
  Fill(SLOT_DisplayCADText, ShowText);
  const VdDbObjectId surface = NewObject(), dropped = NewObject(), first = NewObject(), second = NewObject();
  struct Case {
    int32_t version;
    bool surfaceAndDropped;  // the layout below 90,100
    bool pairs;              // the layout from 90,100 to 92,299
  };
  // The versions sit on both sides of each boundary: 90099 and 90100, then 92300 as the first one
  // past the pairs. The negative version has to read like its absolute value.
  const Case cases[] = {{90099, true, false}, {90100, false, true}, {-90100, false, true},
                        {92300, false, false}, {180147, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    // Reset per version but not per entity, so the second entity finds the flag as the first one
    // left it.
    settings_->OldDrawingNoticeShown = 0;
    Notices().clear();
    Texts().clear();
    // Two entities of one drawing: the notice is shown once.
    for (int32_t entity = 0; entity < 2; ++entity) {
      auto source = Make();
      // The record carries the old version, and from it the reader chooses the layout of what
      // follows.
      source->fields.version = c.version;
      VdDwgFiler filer(database_.get());
      WriteHostDataAndRecord(*source, &filer);
      if (c.surfaceAndDropped) {
        filer.writeInt32(u"SurfaceFlag", 1);
        filer.writeHardPointerId(u"Surface", surface);
        filer.writeInt32(u"Flag", 1);
        // Not checked afterwards, but it has to be consumed or the required object count would be
        // read from the wrong place.
        filer.writeHardPointerId(u"Dropped", dropped);
        filer.writeInt32(u"Dropped", 4711);
      }
      if (c.pairs) {
        // With 0 no surface pointer follows, and the surface identifier is expected to stay
        // cleared.
        filer.writeInt32(u"SurfaceFlag", 0);
        // Positions count from 1 and 0 ends the pairs. Position 2 comes first, so the second link
        // gets the first object and the first link the second, which tells position from file
        // order.
        filer.writeInt32(u"Position", 2);
        filer.writeHardPointerId(u"ControlledEntity", first);
        filer.writeInt32(u"Position", 5);  // beyond the list: no pointer follows
        filer.writeInt32(u"Position", 1);
        filer.writeHardPointerId(u"ControlledEntity", second);
        filer.writeInt32(u"Position", 0);
      }
      filer.writeInt32(u"RequiredObjectCount", 0);

      // Made with a record, because the control entities must be in its list before the read can
      // fill them.
      auto target = Make();
      HostInterfaceData &host = target->GetEngineRecord()->HostData;
      // Two links, so positions 1 and 2 exist and 5 does not.
      for (int i = 0; i < 2; ++i)
        AddToLList(ALLOCATE_RECORD(STRUCTID_ControlEntity, int32_t(sizeof(ControlEntity))), &host.ControlEntities);
      filer.rewind();
      ASSERT_EQ(target->dwgInFields(&filer), Vd_eOk);
      EXPECT_TRUE(filer.atEnd());

      CADObjectIdentifier expected{};
      if (c.surfaceAndDropped) SetCADObjectIdfromObjectId(&expected, surface);
      EXPECT_EQ(_impCompairCADObjectIds(&host.SurfaceCADObjectID, &expected), 1);
      auto *link1 = static_cast<ControlEntity *>(host.ControlEntities.Head);
      auto *link2 = NextRecord(link1);
      CADObjectIdentifier one{}, two{};
      if (c.pairs) {
        SetCADObjectIdfromObjectId(&one, second);
        SetCADObjectIdfromObjectId(&two, first);
      }
      EXPECT_EQ(_impCompairCADObjectIds(&link1->CADObjectID, &one), 1);
      EXPECT_EQ(_impCompairCADObjectIds(&link2->CADObjectID, &two), 1);
    }
    const size_t shown = c.surfaceAndDropped ? 1 : 0;
    EXPECT_EQ(Texts().size(), shown);
    // The parentheses make this a list of that many copies of 777: one request for the text below
    // 90100, none otherwise.
    EXPECT_EQ(Notices(), std::vector<int32_t>(shown, 777));
  }
}

TEST_F(FilingTest, ADxfRecordWithoutItsMarkerIsUnreadable) {
  auto source = Make();
  VdDxfFiler filer(database_.get());
  ASSERT_EQ(source->dxfOutFields(&filer), Vd_eOk);
  std::vector<VdDxfGroup> groups = filer.groups();
  // The host's own group 100 markers stay; just the engine's is removed.
  std::erase_if(groups, [](const VdDxfGroup &g) { return g.code == 100 && g.text == u"ostrTestMarker"; });
  VdDxfFiler damaged(database_.get());
  damaged.setGroups(groups);
  auto target = Make(false);
  EXPECT_EQ(target->dxfInFields(&damaged), Vd_eDwgFilerError);

  // A record cut short reads as unreadable too, in both forms.
  groups = filer.groups();
  // The last group is the flag of the object identifier, so the record breaks off within its final
  // field.
  groups.pop_back();
  damaged.setGroups(groups);
  auto cut = Make(false);
  EXPECT_EQ(cut->dxfInFields(&damaged), Vd_eDwgFilerError);
  VdDwgFiler dwg(database_.get());
  ASSERT_EQ(source->dwgOutFields(&dwg), Vd_eOk);
  // No required objects are listed, so at most the count and the settings object follow the
  // record, and dropping four values cuts into the record itself.
  dwg.truncate(dwg.values().size() - 4);
  auto shortened = Make(false);
  EXPECT_EQ(shortened->dwgInFields(&dwg), Vd_eDwgFilerError);
}

}  // namespace
