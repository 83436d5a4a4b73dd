// The civil-edition reading of the host modules against the civil stand-in, with the engine module loaded
// by the host stand-in in this process: the module's services are stored into the engine's block as the
// full-host module stores them (plain host or civil edition) and called through their slots.
#include "HOST/CIVIL/net/CIVIL_Interop.h"
#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_HostServices.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_HostInterface.h"
#include "drv/DRV_3DMemory.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SCVERTEX.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/CorridorData.h"
#include "inc/GlobalVariables.h"
#include "platform/geodrin/GdModel.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinRegistry.h"
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The engine's export answers 1 and stores the address of its settings block through the last
// argument. SetUp stops on another answer, so the test bodies can rely on block_ being set.
typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);
// These signatures have to match the services stored in the block by hand. Slot casts an untyped
// pointer, so the compiler cannot report a wrong parameter list here.
typedef int32_t (*PointFn)(DrawingSettings *, MelbrinCadEntity *, CADObjectIdentifier *, int32_t, sPoint *, double *,
                           double, bool);
// The heights are written into the z of the polyline passed in, so a caller that needs the old z
// values has to keep a copy.
typedef int32_t (*PolylineFn)(DrawingSettings *, MelbrinCadEntity *, CADObjectIdentifier *, sPLine *, double, bool);
typedef int32_t (*ProfileFn)(MelbrinCadEntity *, CADObjectIdentifier *, sPoint *, sPoint *, sPLine *);

// A namespace-level list because the recorder is stored in a slot as a plain function pointer and
// has no object to write to. SetUp empties it, so ids from one test do not reach the next.
std::vector<int32_t> gShownTexts;
// Stands in slot 3408, so a message the services ask for by id is noted here for a test to check.
int32_t RecordResourceText(int32_t id, const char16_t *, const char16_t *, const char16_t *, const char16_t *) {
  gShownTexts.push_back(id);
  return 1;
}

// The user-interface module's texts as "Text<id>".
int32_t NumberedText(int32_t id, char16_t *buffer, int32_t bytes, const char16_t *, const char16_t *, const char16_t *,
                     const char16_t *) {
  // The id is spelled out in the text, so a test can tell which text was requested: id 41326 gives
  // "Text41326".
  const std::u16string text = u"Text" + WFormatString(u"%d", id);
  // The size arrives in bytes and is turned into characters. 20 bytes give room for 10, which is
  // exactly the nine characters of "Text41326" and the terminator.
  const size_t room = size_t(bytes) / sizeof(char16_t);
  // With no room even for the terminator the buffer is left alone. Without this check room - 1
  // would wrap round to a huge unsigned value and the copy would run past the buffer.
  if (room == 0) return -1;
  const size_t n = std::min(text.size(), room - 1);
  std::copy(text.begin(), text.begin() + n, buffer);
  // n is at most room - 1, so the terminator lands inside the buffer even when the text was cut
  // short.
  buffer[n] = 0;
  return int32_t(n);
}

// The plane z = 0.5 x + 2 over [0, 10] x [0, 10], two triangles.
constexpr const char *kPlaneMesh = "v 0 0 2\nv 10 0 7\nv 10 10 7\nv 0 10 2\nf 1 2 3\nf 1 3 4\n";

// Copies the list into nested vectors, so that tests can compare whole lines with == and go on
// using the values after the vertex list is freed. An empty line gives an empty vector.
std::vector<std::vector<double>> Vertices(const sPLine &line) {
  std::vector<std::vector<double>> out;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) out.push_back({v->Point.x, v->Point.y, v->Point.z});
  return out;
}

// The list nodes are untyped, so the cast holds only for lists of NamedCadObject, such as those of
// surfaces, corridors, profiles or codes. The order is that of the links from the head.
std::vector<std::u16string> Names(const LinkedList &list) {
  std::vector<std::u16string> out;
  for (void *n = list.Head; n; n = RecordHeader(n)->Next) out.push_back(HostsCharText(static_cast<NamedCadObject *>(n)->Name));
  return out;
}

// The engine loaded by the host stand-in, a drawing of the civil edition's classes, and this module's
// services stored into the engine's block (civil edition unless a test starts the plain host).
class CivilReadTest : public ::testing::Test {
 protected:
  // The order matters: the engine must be loaded before the handshake can give its block, and the
  // block must be there before services are stored into it. The drawing is opened before
  // StartHost. An assertion that fails here leaves the rest undone, which TearDown allows for.
  void SetUp() override {
    PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
    vdSetCommandLineEcho(false);
    vdClearCommandLineRecord();
    PlatformClearMessageBoxes();
    gShownTexts.clear();
    gdRegisterClasses();
    gdClearCallRecord();
    gdClearFailures();
    // Process id and test name together keep test processes that run side by side out of one
    // another's folder.
    folder_ = fs::temp_directory_path() / ("civil_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    VdRxModule *engine = vdrxLoadModule(u"ostr220_VDX.vdx");
    ASSERT_NE(engine, nullptr);
    auto handshake = reinterpret_cast<HandshakeFn>(GetProcAddress(engine->handle, "DLLSettingsPointer"));
    ASSERT_NE(handshake, nullptr);
    ASSERT_EQ(handshake(64, 1802, -70792, &block_), 1);
    ASSERT_EQ(vdDocNew(), Vd_eOk);
    gGlobals = block_;
    // Set here once and not by StartHost, yet it must outlast StartHost, since
    // DrawingDetailsGoIntoTheSettings reads the message ids through it afterwards.
    GVSlot(block_, 3408) = reinterpret_cast<void *>(&RecordResourceText);
    StartHost(true);
    // It also fixes the scale of the end snapping in the surface profiles: 5 mm is 0.005 in the
    // coordinates of these tests.
    object_.HostData.DBUnitToDwgDistanceFactor = 1e-6;  // a metre drawing
  }
  // Runs back through SetUp: the services are taken out of the block while the engine that holds
  // it is still loaded, and the drawing is closed before the modules are unloaded and the civil
  // classes unregistered.
  void TearDown() override {
    // block_ is still null when loading or the handshake failed in SetUp, and then there are no
    // services to give back.
    if (block_) {
      RestoreHostExportedFunctions();
      block_->HostCapabilityBits = 0;
    }
    // DrawingDetailsGoIntoTheSettings closes the drawing itself, so there may be none left to
    // close.
    if (vdDocDatabase()) vdDocClose();
    // Undoes host variables set by a test, such as TILEMODE at 0, which would otherwise make later
    // tests run in paper space.
    vdResetHostVariables();
    gGlobals = nullptr;
    vdrxUnloadModules();
    gdUnregisterClasses();
    vdSetCivilEdition(false);
    gdClearFailures();
    PlatformSetRegistryFolder(u"");
    PlatformSetModuleSearchFolder("");
    vdSetCommandLineEcho(true);
    fs::remove_all(folder_);
  }
  // Stores the services as the full-host module does in the plain host or the civil edition.
  void StartHost(bool civil) {
    // May be called again within a test to change hosts. The old services are given back first,
    // and the edition is set before registering because it decides which slots are filled: in the
    // plain host the civil ones stay null.
    RestoreHostExportedFunctions();
    block_->HostCapabilityBits = 0;
    vdSetCivilEdition(civil);
    RegisterHostExportedFunctions();
  }
  // Reads the slot at the moment of the call, so a change made by StartHost takes effect at once.
  // The offset and the type are not checked against each other, and an empty slot yields a null
  // function pointer.
  template <typename Fn>
  Fn Slot(uint32_t offset) {
    return reinterpret_cast<Fn>(GVSlot(block_, offset));
  }
  DrawingSettings *Settings() { return CurrentDrawingSettingsPtr(); }
  // The first call turns the drawing into a civil one, and later calls answer the same document. A
  // test of a drawing that is not civil must therefore do its checks before calling this or a
  // helper that uses it.
  VdDbObjectId Document() { return GdDocument::ensure(vdDocDatabase()); }
  // Both opens are temporaries that end with their statement, so the document and the surface are
  // closed again before the id is returned to the caller.
  VdDbObjectId AddSurface(const std::u16string &name, const std::string &mesh) {
    const VdDbObjectId id = CivilOpen<GdDocument>(Document())->addSurface(name);
    CivilOpen<GdSurface>(id, VdOpenMode::kForWrite)->setMeshFromText(mesh);
    return id;
  }
  // A straight alignment from (x0, y0) to (x1, y1).
  VdDbObjectId AddLineAlignment(const std::u16string &name, double x0, double y0, double x1, double y1, int32_t type = 1) {
    // The default type 1 is the one the search for the nearest centre line accepts.
    // CorridorsGiveTheirCentreLineAndJoinedBaseLines passes 2 to make a line that the search must
    // pass over.
    const VdDbObjectId id = CivilOpen<GdDocument>(Document())->addAlignment(name, {}, {}, {});
    CivilOpen<GdAlignment> a(id, VdOpenMode::kForWrite);
    a->addFixedLine({x0, y0, 0}, {x1, y1, 0});
    a->setAlignmentType(type);
    return id;
  }
  // Starts from a zeroed identifier, so the object type is 0 unless the caller names one.
  static CADObjectIdentifier Identifier(const VdDbObjectId &id, uint16_t type = 0) {
    CADObjectIdentifier identifier{};
    SetCADObjectIdfromObjectId(&identifier, id);
    identifier.ObjectType = type;
    return identifier;
  }
  // Calls the service through its slot as the engine would. The test's plain object_ takes part
  // unless another is given, and the height comes back through the pointer along with the result
  // code.
  int32_t PointElevation(CADObjectIdentifier *surface, double x, double y, double *height, double offset,
                         bool never = false, MelbrinCadEntity *object = nullptr) {
    sPoint p{x, y, 0};
    return Slot<PointFn>(4736)(Settings(), object ? object : &object_, surface, 0, &p, height, offset, never);
  }
  // Counts exact matches since the record was last cleared. Clear it just before the step under
  // test, or calls made while setting up are counted too.
  size_t Calls(const std::u16string &operation) {
    size_t n = 0;
    for (const GdCall &c : gdCallRecord()) n += c.operation == operation ? 1 : 0;
    return n;
  }

  // Points into the loaded engine module, so it must not be used after vdrxUnloadModules.
  GlobalVariables *block_ = nullptr;
  MelbrinCadEntity object_{};
  fs::path folder_;
};

// One surface is asked first inside its mesh, then outside with the fallback allowed and
// forbidden, and last after it is erased. The steps share the cached boundary and the caller's
// identifier, so their order matters.
TEST_F(CivilReadTest, PointElevationsOnTheSurfaceAndOffItWithTheBoundaryFallback) {
  const VdDbObjectId plane = AddSurface(u"EG", kPlaneMesh);
  CADObjectIdentifier surface = Identifier(plane, CADOBJECT_CivilSurface);
  double h = 0.0;
  vdClearProgressMeterRecord();
  // Kept so that the slot can be put back once the progress meter's text has been checked.
  void *const texts = GVSlot(block_, 16);
  GVSlot(block_, 16) = reinterpret_cast<void *>(&NumberedText);
  EXPECT_EQ(PointElevation(&surface, 4, 4, &h, 0.25), 1);
  // The plane gives 0.5 * 4 + 2 = 4 at x = 4, and the adjustment of 0.25 is added to it.
  EXPECT_DOUBLE_EQ(h, 4.25);
  // Off the surface: the nearest boundary vertex in plan, first of equals; then the switches.
  EXPECT_EQ(PointElevation(&surface, 20, 20, &h, 0.25), 1);
  // The boundary vertex nearest to (20, 20) is (10, 10) with height 7, and the adjustment is added
  // to a fallback height too: 7.25.
  EXPECT_DOUBLE_EQ(h, 7.25);
  EXPECT_EQ(PointElevation(&surface, -3, 5, &h, 0.0), 1);
  // (0, 0) and (0, 10) are equally far from (-3, 5), at the root of 34. Both have height 2, so the
  // result is the same whichever of them is taken.
  EXPECT_DOUBLE_EQ(h, 2.0);
  EXPECT_EQ(PointElevation(&surface, 20, 20, &h, 0.25, true), -1);
  // The marker value comes back without the 0.25 added, so callers can compare it exactly.
  EXPECT_EQ(h, kOffSurfaceElevation);
  // This setting in the block forbids the fallback for calls that leave the argument false. It
  // must go back to 0 below, as the loop of off-surface points relies on the fallback walking the
  // cached boundary.
  block_->NeverUseNearSurfaceZWhenOffSurface = 1;
  EXPECT_EQ(PointElevation(&surface, 20, 20, &h, 0.25), -1);
  EXPECT_EQ(h, kOffSurfaceElevation);
  block_->NeverUseNearSurfaceZWhenOffSurface = 0;

  // Loading the boundary showed the status bar's progress meter with its text, over the surface's four
  // vertices, then put the status bar back.
  const std::vector<VdProgressMeterCall> &meter = vdProgressMeterRecord();
  // The checks below index from the end of the record, which needs at least the show, one position
  // and the restore.
  ASSERT_GE(meter.size(), 3u);
  EXPECT_EQ(meter.front().kind, VdProgressMeterCall::kShow);
  EXPECT_EQ(meter.front().text, u"Text41326");
  EXPECT_EQ(meter[meter.size() - 2].kind, VdProgressMeterCall::kPosition);
  EXPECT_EQ(meter[meter.size() - 2].position, 100);
  EXPECT_EQ(meter.back().kind, VdProgressMeterCall::kRestore);
  GVSlot(block_, 16) = texts;
  // 1,000 more off-surface points walk the boundary no more: it was loaded once for the drawing.
  EXPECT_EQ(Calls(u"Surface.VertexCount"), 1u);
  // The points run over x from 11 to 17 and y from -1 to -5, so each of them misses the mesh and
  // needs the boundary.
  for (int i = 0; i < 1000; ++i) PointElevation(&surface, 11 + i % 7, -1 - i % 5, &h, 0.0);
  EXPECT_EQ(Calls(u"Surface.VertexCount"), 1u);
  // The boundary is kept in the drawing's settings and not in the surface, so this list is what
  // spares the second walk.
  const auto *edge = static_cast<CachedSurfaceEdge *>(Settings()->CachedSurfaceEdges.Head);
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->Header.Next, nullptr) << "one cached edge for the surface";
  EXPECT_EQ(edge->Modified, 0);
  EXPECT_EQ(edge->SurfaceID.ObjectType, CADOBJECT_CivilSurface);
  // The diagonal shared by the two triangles is no part of the boundary; the four corners are.
  EXPECT_EQ(Vertices(edge->Edge).size(), 4u);

  // A surface without triangles: no boundary, so no height is reported as found.
  const VdDbObjectId empty = CivilOpen<GdDocument>(Document())->addSurface(u"Empty");
  CADObjectIdentifier emptyId = Identifier(empty, CADOBJECT_CivilSurface);
  EXPECT_EQ(PointElevation(&emptyId, 4, 4, &h, 0.5), -1);
  EXPECT_EQ(h, kOffSurfaceElevation);

  // A path with the vertical-clearance flag, missing arguments, a surface that is no surface.
  auto path = std::make_unique<PathHeader>();
  // The path is handed over behind a cast to another type, so the structure id in its header is
  // what can tell the service what it has been given.
  path->Header.StructID = STRUCTID_PathHeader;
  path->VerticalClearance = 1;
  // The point (4, 4) lies on the surface and gave a height before, so the refusal comes from the
  // flag on the path.
  EXPECT_EQ(PointElevation(&surface, 4, 4, &h, 0.5, false, reinterpret_cast<MelbrinCadEntity *>(path.get())), -1);
  // A result of -1 can thus leave either the adjustment or the off-surface marker in the out
  // value, so callers have to look at the result before they use the height.
  EXPECT_EQ(h, 0.5) << "the out value is preset to the adjustment";
  EXPECT_EQ(Slot<PointFn>(4736)(Settings(), &object_, &surface, 0, nullptr, &h, 0.0, false), -1);
  // A valid id of the wrong class: the service has to check what it opened and not just that the
  // id opens.
  CADObjectIdentifier document = Identifier(Document());
  EXPECT_EQ(PointElevation(&document, 4, 4, &h, 0.0), -1);

  // An erased surface: -1 and the caller's identifier cleared, so the engine stops using it.
  CivilOpen<GdSurface>(plane, VdOpenMode::kForWrite)->erase();
  EXPECT_EQ(PointElevation(&surface, 4, 4, &h, 0.0), -1);
  EXPECT_EQ(surface.Valid, 0);
  EXPECT_EQ(CivilIdOf(&surface), VdDbObjectId::kNull);
}

// The same line goes through the service twice. The second call must replace the marker left by
// the first, which shows that the old z plays no part in the result.
TEST_F(CivilReadTest, PolylineElevationsKeepTheFailedVertexAtTheOffSurfaceValue) {
  CADObjectIdentifier surface = Identifier(AddSurface(u"EG", kPlaneMesh), CADOBJECT_CivilSurface);
  sPLine line;
  // The z of 99 is a height the plane does not give at these points, so a vertex that was skipped
  // would show up.
  for (double x : {2.0, 6.0, 30.0}) AppendVertex(&line, x, 3.0, 99.0);
  // The answer is 1 although the vertex at x = 30 found no height, so a caller has to look for the
  // marker in the vertices and cannot rely on the result. On the plane, x = 2 gives 1 + 2 + 1 = 4.
  EXPECT_EQ(Slot<PolylineFn>(4728)(Settings(), &object_, &surface, &line, 1.0, true), 1);
  EXPECT_EQ(Vertices(line), (std::vector<std::vector<double>>{{2, 3, 4}, {6, 3, 6}, {30, 3, kOffSurfaceElevation}}));
  EXPECT_EQ(Slot<PolylineFn>(4728)(Settings(), &object_, &surface, &line, 1.0, false), 1);
  // With the fallback allowed, the nearest boundary vertex to (30, 3) is (10, 0) with height 7,
  // and the adjustment of 1 makes 8.
  EXPECT_EQ(Vertices(line).back(), (std::vector<double>{30, 3, 8}));
  DropsPLineVertexList(&line);
  EXPECT_EQ(Slot<PolylineFn>(4728)(Settings(), &object_, &surface, &line, 1.0, false), 1) << "empty: at once";
}

// Along y = 5 the section meets the triangle edges at x = 0, 5 and 10, where the plane gives 2,
// 4.5 and 7. A and B themselves stay in the result with the off-surface marker when they lie
// outside.
TEST_F(CivilReadTest, SurfaceProfilesRunFromAToBAndSnapTheirEnds) {
  CADObjectIdentifier surface = Identifier(AddSurface(u"EG", kPlaneMesh), CADOBJECT_CivilSurface);
  struct Case {
    sPoint a, b;
    std::vector<std::vector<double>> expected;
  };
  const double off = kOffSurfaceElevation;
  const Case cases[] = {
      {{-5, 5, 0}, {15, 5, 0}, {{-5, 5, off}, {0, 5, 2}, {5, 5, 4.5}, {10, 5, 7}, {15, 5, off}}},
      {{15, 5, 0}, {-5, 5, 0}, {{15, 5, off}, {10, 5, 7}, {5, 5, 4.5}, {0, 5, 2}, {-5, 5, off}}},
      // Within 5 mm of an end (a metre drawing): the first sample is dropped, the last replaced by B.
      {{-0.004, 5, 0}, {10.004, 5, 0}, {{-0.004, 5, off}, {5, 5, 4.5}, {10.004, 5, off}}},
      {{-0.006, 5, 0}, {10.006, 5, 0}, {{-0.006, 5, off}, {0, 5, 2}, {5, 5, 4.5}, {10, 5, 7}, {10.006, 5, off}}},
  };
  sPLine profile;
  AppendVertex(&profile, 1, 1, 1);  // emptied first
  for (const Case &c : cases) {
    // The service takes its end points through non-const pointers, so it is given copies and the
    // table stays as written.
    sPoint a = c.a, b = c.b;
    ASSERT_EQ(Slot<ProfileFn>(4712)(&object_, &surface, &a, &b, &profile), 1);
    const auto got = Vertices(profile);
    // Stops the test before the loop below could index past the end of the expected vertices.
    ASSERT_EQ(got.size(), c.expected.size()) << c.a.x;
    for (size_t i = 0; i < got.size(); ++i)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i][k], c.expected[i][k], 1e-9) << c.a.x << " " << i;
  }
  DropsPLineVertexList(&profile);

  // The ground lines of a clearance check, each into its cross section.
  PathClearanceGroundLine lines[2] = {};
  lines[0].StartPt = {1, 1, 0};
  lines[0].EndPt = {1, 9, 0};
  lines[1].StartPt = {9, 1, 0};
  lines[1].EndPt = {9, 9, 0};
  // Only the first line is passed to the service, which reaches the second through this link. The
  // zeroed Next of the second ends the chain.
  lines[0].Header.Next = &lines[1];
  using LinesFn = int32_t (*)(MelbrinCadEntity *, CADObjectIdentifier *, PathClearanceGroundLine *);
  ASSERT_EQ(Slot<LinesFn>(4720)(&object_, &surface, &lines[0]), 1);
  for (PathClearanceGroundLine &l : lines) {
    // The lines run parallel to y, so the height stays the same along them: 0.5 * 1 + 2 = 2.5 for
    // the first and 6.5 for the second.
    EXPECT_DOUBLE_EQ(Vertices(l.SurfaceCrossSection).front()[2], 0.5 * l.StartPt.x + 2);
    EXPECT_DOUBLE_EQ(Vertices(l.SurfaceCrossSection).back()[2], 0.5 * l.StartPt.x + 2);
    // The cross sections belong to the caller after the call and are freed one by one, while the
    // line records themselves live on the stack.
    DropsPLineVertexList(&l.SurfaceCrossSection);
  }
}

// Goes through three states: the plain host with empty slots, the implementations called with the
// civil capability missing, and the calls after the services have been given back. The different
// codes let a caller tell a refusal (-1) from a service that is gone (-11).
TEST_F(CivilReadTest, WithoutTheCivilHostEveryCivilServiceAnswersMinusOneAndAfterUnloadMinusEleven) {
  CADObjectIdentifier surface = Identifier(AddSurface(u"EG", kPlaneMesh), CADOBJECT_CivilSurface);
  StartHost(false);
  // A civil slot in the plain host is null and does not hold a function that refuses, so code that
  // calls through these slots has to test them first.
  for (uint32_t offset : {4656u, 4664u, 4672u, 4680u, 4712u, 4720u, 4728u, 4736u, 4744u, 4752u})
    EXPECT_EQ(GVSlot(block_, offset), nullptr) << offset;
  EXPECT_NE(GVSlot(block_, 4456), nullptr) << "the generic services are every host's";
  // The civil edition's services with bit 1024 clear.
  block_->HostCapabilityBits = 1;
  double h = 0.0;
  sPoint p{4, 4, 0}, q{5, 5, 0};
  LinkedList list{};
  // The implementations are called by name here because the plain host left their slots empty.
  // They have to check the capability bit themselves.
  EXPECT_EQ(_impGetGroundElevationAtPointGeodrin(Settings(), &object_, &surface, 0, &p, &h, 0.0, false), -1);
  EXPECT_EQ(_impListOfSurfacesGeodrin(Settings(), &list, true), -1);
  EXPECT_EQ(_impRebuildSurfaces(&object_), -1);
  EXPECT_EQ(_impDoSurfacesNeedRebuilding(&object_), -1);
  EXPECT_EQ(_impExtractDrawingDetailsFromDrawing(Settings(), true, true), -1);
  EXPECT_EQ(_impGetProfileElevationAtPoint(Settings(), &surface, &surface, &p, &q, &h, &h), -1);
  EXPECT_EQ(ListOfCorridors(Settings(), &list), -1);
  EXPECT_EQ(list.Head, nullptr);

  // The full host's unload: its services given back, its flags and the civil flag set.
  StartHost(true);
  // Shows that the call works with the services in place, so the -11 below comes from the unload
  // and not from the surface or the arguments.
  EXPECT_EQ(GetGroundElevationAtPointGeodrin(Settings(), &object_, &surface, 0, &p, &h, 0.0, false), 1);
  RestoreHostExportedFunctions();
  block_->HOSTVRXGone = block_->CIVILGone = 1;
  EXPECT_EQ(GetGroundElevationAtPointGeodrin(Settings(), &object_, &surface, 0, &p, &h, 0.0, false), -11);
  EXPECT_EQ(ListOfSurfacesGeodrin(Settings(), &list, true), -11);
  EXPECT_EQ(RebuildSurfaces(&object_), -11);
  EXPECT_EQ(ExtractDrawingDetailsFromDrawing(Settings(), true, true), -11);
  EXPECT_EQ(ListCadObjectsOfType(Settings(), 400, &list), -11);
  block_->HOSTVRXGone = block_->CIVILGone = 0;
}

// One list variable serves the successive listings without being emptied in between, so the exact
// name checks also prove that the service clears what the list held before.
TEST_F(CivilReadTest, ListsRunFromTheLastObjectAndRebuildsTouchEachSurfaceOnce) {
  const VdDbObjectId a = AddSurface(u"A", kPlaneMesh), b = AddSurface(u"B", kPlaneMesh);
  {
    CivilOpen<GdDocument> doc(Document());
    doc->addCorridor(u"C1");
    doc->addCorridor(u"C2");
    doc->addAssembly(u"S1", {0, 0, 0}, {1, 1, 0});
    doc->addAssembly(u"S2", {0, 0, 0}, {1, 1, 0});
  }
  LinkedList list{};
  using ListFn = int32_t (*)(DrawingSettings *, int32_t, LinkedList *);
  EXPECT_EQ(Slot<ListFn>(4456)(Settings(), 100, &list), 1);
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"B", u"A"}));
  EXPECT_EQ(static_cast<NamedCadObject *>(list.Head)->ObjectID.ObjectType, CADOBJECT_CivilSurface);
  // The surfaces of the previous call are gone from the list afterwards: the service starts it
  // afresh and does not append.
  EXPECT_EQ(Slot<ListFn>(4456)(Settings(), 400, &list), 1);
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"C2", u"C1"}));
  EXPECT_EQ(Slot<ListFn>(4456)(Settings(), 500, &list), 1);
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"S2", u"S1"}));
  // Surfaces, corridors and assemblies answered under 100, 400 and 500; the types tried here are
  // not served and give -11.
  for (int32_t type : {200, 300, 0, 600}) EXPECT_EQ(Slot<ListFn>(4456)(Settings(), type, &list), -11) << type;
  DropNamedCadObjectLList(&list);
  using NameFn = int32_t (*)(DrawingSettings *, int32_t, CADObjectIdentifier *, char16_t *);
  EXPECT_EQ(Slot<NameFn>(4472)(Settings(), 100, nullptr, nullptr), -11);
  using PickFn = int32_t (*)(DrawingSettings *, int32_t, CADObjectIdentifier *);
  CADObjectIdentifier picked{};
  EXPECT_EQ(Slot<PickFn>(4464)(Settings(), 700, &picked), -11);
  // The slot is emptied by hand, so the same pick service has to notice the missing function and
  // answer -11 where it would otherwise call through null.
  GVSlot(block_, 4608) = nullptr;  // the console host: no surface pick
  EXPECT_EQ(Slot<PickFn>(4464)(Settings(), 100, &picked), -11);

  // Names without case, from the last.
  CADObjectIdentifier found{};
  // The surface was made as "B", so finding it as "b" shows that case is ignored. Site names, by
  // contrast, are matched exactly.
  EXPECT_EQ(GetNamedSurfaceObjectId(Settings(), u"b", &found), 1);
  EXPECT_EQ(CivilIdOf(&found), b);
  EXPECT_EQ(found.ObjectType, CADOBJECT_CivilSurface);
  EXPECT_EQ(GetNamedCorridorObjectId(Settings(), u"C3", &found), -1);
  // The identifier still held surface B from the lookup before. A failed lookup clears it, so a
  // caller cannot go on with a stale object.
  EXPECT_EQ(found.Valid, 0);

  // Rebuilds: the existing ground that differs from the finished surface counts; both rebuilt once.
  object_.HostData.SurfaceCADObjectID = Identifier(a);
  object_.HostData.EGSurfaceCADObjectID = Identifier(b);
  // Both surfaces are up to date, and the service answers -1 for that; it turns to 1 as soon as
  // the existing ground is flagged.
  EXPECT_EQ(Slot<int32_t (*)(MelbrinCadEntity *)>(4664)(&object_), -1);
  CivilOpen<GdSurface>(b, VdOpenMode::kForWrite)->setOutOfDate(true);
  EXPECT_EQ(Slot<int32_t (*)(MelbrinCadEntity *)>(4664)(&object_), 1);
  EXPECT_EQ(Slot<int32_t (*)(MelbrinCadEntity *)>(4656)(&object_), 1);
  // Surface A was not out of date and is rebuilt all the same: the rebuild service does not ask
  // which of the two needs it.
  EXPECT_EQ(CivilOpen<GdSurface>(a)->rebuildCount(), 1);
  EXPECT_EQ(CivilOpen<GdSurface>(b)->rebuildCount(), 1);
  object_.HostData.EGSurfaceCADObjectID = Identifier(a);
  EXPECT_EQ(Slot<int32_t (*)(MelbrinCadEntity *)>(4656)(&object_), 1);
  // Both identifiers now name A. The count goes from 1 to 2 and not to 3, so the second mention is
  // recognised as the same surface.
  EXPECT_EQ(CivilOpen<GdSurface>(a)->rebuildCount(), 2) << "the same surface once";
  EXPECT_EQ(Slot<int32_t (*)(MelbrinCadEntity *)>(4656)(nullptr), -1);
}

// The steps build on one another: first a drawing with no civil document, then one with foot
// units, then metric units without force, and last no drawing at all.
TEST_F(CivilReadTest, DrawingDetailsGoIntoTheSettings) {
  DrawingSettings *settings = Settings();
  ASSERT_NE(settings, nullptr);
  using DetailsFn = int32_t (*)(DrawingSettings *, bool, bool);
  // Not a civil drawing: paper space refuses a command that does not work there.
  VdHostVariable tileMode;
  tileMode.type = VdHostVariableType::kInteger;
  tileMode.integer = 0;
  ASSERT_EQ(vdSetHostVariable(u"TILEMODE", tileMode), Vd_eOk);
  EXPECT_EQ(Slot<DetailsFn>(4752)(settings, false, false), -1);
  EXPECT_EQ(gShownTexts, std::vector<int32_t>{818});
  // The first flag says that the command works in paper space, and with it set the call succeeds
  // even though the drawing has no civil document yet.
  EXPECT_EQ(Slot<DetailsFn>(4752)(settings, true, false), 1);

  {
    CivilOpen<GdDocument> doc(Document(), VdOpenMode::kForWrite);
    doc->setDrawingUnits(30);
    doc->setSpeedUnit(196);
    doc->setDrivingDirection(1);
  }
  // A value the call has to overwrite: with the master unit taken from the drawing the ratio must
  // come back as 1.
  settings->DrawingUnitsPerMasterUnit = 3.0;
  EXPECT_EQ(Slot<DetailsFn>(4752)(settings, true, true), 1);
  ScalingUnitDetails *feet = FindUnitFromAbreviation(UNITTYPE_Length, u"ft");
  ScalingUnitDetails *mph = FindUnitFromAbreviation(UNITTYPE_Speed, u"mph");
  ASSERT_NE(feet, nullptr);
  // Units are compared by address, so the settings have to point at the very records of the unit
  // table and not at copies.
  EXPECT_EQ(settings->DrawingUnits, feet);
  EXPECT_EQ(settings->LibraryUnits, feet);
  EXPECT_EQ(settings->ReportingUnits, feet);
  EXPECT_EQ(settings->DrawingUnitsPerMasterUnit, 1.0);
  EXPECT_EQ(settings->LibrarySpeedUnits, mph);
  EXPECT_EQ(settings->ReportingSpeedUnits, mph);
  // The civil document counts the driving direction from 0 and the settings count it from 1:
  // direction 1 becomes convention 2, and direction 0 becomes 1 further down.
  EXPECT_EQ(settings->DrivingConvention, 2);
  {
    CivilOpen<GdDocument> doc(Document(), VdOpenMode::kForWrite);
    doc->setDrawingUnits(2);
    doc->setSpeedUnit(185);
    doc->setDrivingDirection(0);
  }
  settings->UseHostDrawingSettings = 1;  // read without force too
  // A null settings pointer stands for the current drawing's settings, which is why the checks
  // below can read the change through the pointer fetched at the start.
  EXPECT_EQ(Slot<DetailsFn>(4752)(nullptr, true, false), 1);
  EXPECT_EQ(settings->DrawingUnits, FindUnitFromAbreviation(UNITTYPE_Length, u"m"));
  EXPECT_EQ(settings->LibrarySpeedUnits, FindUnitFromAbreviation(UNITTYPE_Speed, u"km/h"));
  EXPECT_EQ(settings->DrivingConvention, 1);

  gShownTexts.clear();
  // The settings pointer taken at the start is not used after this, as the drawing it came from is
  // gone.
  vdDocClose();
  EXPECT_EQ(Slot<DetailsFn>(4752)(nullptr, true, true), -1);
  EXPECT_EQ(gShownTexts, std::vector<int32_t>{817});
}

TEST_F(CivilReadTest, AlignmentsAndProfilesBecomePolylinesGradesAndLists) {
  const VdDbObjectId unit = AddLineAlignment(u"Unit", 3, 4, 3, 5);
  sPLine line;
  char16_t name[kSelectedNameChars] = {};
  ASSERT_EQ(ExtractAlignmentFromGeodrinAlignment(unit, &line, name), 1);
  EXPECT_EQ(std::u16string(name), u"Unit");
  // The alignment is one unit long and is sampled every 0.25, which gives four steps and five
  // vertices including both ends.
  EXPECT_EQ(Vertices(line), (std::vector<std::vector<double>>{{3, 4, 0}, {3, 4.25, 0}, {3, 4.5, 0}, {3, 4.75, 0}, {3, 5, 0}}));
  DropsPLineVertexList(&line);
  const CADObjectIdentifier unitId = Identifier(unit);
  LinkedList follow{};
  ASSERT_EQ(ExtractAlignmentData(Settings(), &unitId, &follow, nullptr), 1);
  int count = 0;
  // Follow points of a straight alignment carry no bulge, and there are as many of them as there
  // were vertices in the polyline.
  for (auto *p = static_cast<FollowPts *>(follow.Head); p; p = NextRecord(p), ++count) EXPECT_EQ(p->Bulge, 0.0);
  EXPECT_EQ(count, 5);
  ReleaseListMemory(follow.Head, nullptr, __FILE__, __LINE__);

  // A long alignment is bounded: at most 100,000 steps and its end.
  const VdDbObjectId longOne = AddLineAlignment(u"Long", 0, 0, 2500000, 0);
  gdClearCallRecord();
  ASSERT_EQ(ExtractAlignmentFromGeodrinAlignment(longOne, &line, nullptr), 1);
  gdClearCallRecord();
  EXPECT_EQ(Vertices(line).size(), 100001u);
  // At 0.25 a step this length would need ten million points. The bound stretches the step to
  // 2,500,000 / 100,000 = 25, so the spacing of a long alignment grows with its length.
  EXPECT_DOUBLE_EQ(Vertices(line)[1][0], 25.0);
  DropsPLineVertexList(&line);

  // Profile elevation and grade, the grade towards the target.
  const VdDbObjectId road = AddLineAlignment(u"Road", 0, 0, 100, 0);
  CADObjectIdentifier surface = Identifier(AddSurface(u"EG", kPlaneMesh), CADOBJECT_CivilSurface);
  VdDbObjectId fromSurface, layout;
  {
    CivilOpen<GdDocument> doc(Document());
    fromSurface = doc->addProfileFromSurface(u"Road EG", road, CivilIdOf(&surface), {}, {}, {});
    layout = doc->addProfileByLayout(u"Road FG", road, {}, {}, {});
  }
  // The tangent climbs from 10 at station 0 to 20 at station 100, a grade of 0.1, and passes 15 at
  // station 50.
  CivilOpen<GdProfile>(layout, VdOpenMode::kForWrite)->addFixedTangent({0, 10}, {100, 20});
  CADObjectIdentifier roadId = Identifier(road), layoutId = Identifier(layout);
  using GradeFn = int32_t (*)(DrawingSettings *, CADObjectIdentifier *, CADObjectIdentifier *, sPoint *, sPoint *,
                              double *, double *);
  // The same point is looked at towards a target ahead (station 80) and one behind (station 20).
  // The height is the same and the sign of the grade turns with the direction.
  for (auto [targetX, expected] : {std::pair<double, double>{80, 0.1}, {20, -0.1}}) {
    sPoint p{50, 1, 0}, target{targetX, -2, 0};
    double elevation = 0, grade = 0;
    ASSERT_EQ(Slot<GradeFn>(4672)(Settings(), &roadId, &layoutId, &p, &target, &elevation, &grade), 1);
    EXPECT_NEAR(elevation, 15.0, 1e-9);
    EXPECT_NEAR(grade, expected, 1e-12) << targetX;
  }
  double station = -1, offset = -1;
  // The point lies 3 beyond the end and 4 to the side. The station stops at the end, 100, and the
  // offset becomes the straight distance to the end point: the root of 9 + 16, which is 5.
  EXPECT_EQ(ImprovedAlignmentStationOffset(road, 103, -4, &station, &offset), 1);
  EXPECT_EQ(station, 100.0);
  EXPECT_EQ(offset, 5.0);

  // The alignment's profiles in order; with surface profiles last, those made from a surface at the end.
  using ProfilesFn = int32_t (*)(DrawingSettings *, CADObjectIdentifier *, bool, LinkedList *);
  LinkedList list{};
  ASSERT_EQ(Slot<ProfilesFn>(4680)(Settings(), &roadId, false, &list), 1);
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Road EG", u"Road FG"}));
  // The flag moves "Road EG", made from a surface, behind the layout profile although it was
  // created first. The list is refilled and not added to.
  ASSERT_EQ(Slot<ProfilesFn>(4680)(Settings(), &roadId, true, &list), 1);
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Road FG", u"Road EG"}));
  DropNamedCadObjectLList(&list);
  EXPECT_EQ(ExtractProfileData(Settings(), &layoutId, &list, nullptr, nullptr, nullptr), -1);
}

TEST_F(CivilReadTest, CorridorsGiveTheirCentreLineAndJoinedBaseLines) {
  const VdDbObjectId mainLine = AddLineAlignment(u"Main", 0, 0, 250, 0, 1);
  const VdDbObjectId side = AddLineAlignment(u"Side", 0, 10, 250, 10, 2);
  const VdDbObjectId nearLine = AddLineAlignment(u"Near", 0, 3, 250, 3, 1);
  VdDbObjectId corridor, profile;
  {
    CivilOpen<GdDocument> doc(Document());
    profile = doc->addProfileByLayout(u"P", mainLine, {}, {}, {});
    corridor = doc->addCorridor(u"C");
  }
  CivilOpen<GdProfile>(profile, VdOpenMode::kForWrite)->addFixedTangent({0, 0}, {250, 0});
  {
    CivilOpen<GdCorridor> c(corridor, VdOpenMode::kForWrite);
    // Two baselines lie on the same alignment and meet at station 100. The extraction has to merge
    // them into a single range, 0 to 250.
    const size_t first = c->addBaseline(u"B1", mainLine, profile);
    c->setBaselineStations(first, 0, 100);
    const size_t second = c->addBaseline(u"B2", mainLine, profile);
    c->setBaselineStations(second, 100, 250);
    c->addBaseline(u"B3", side, profile);
    c->addBaseline(u"B4", nearLine, profile);
    // The two pieces share the point (50, 2), which is what allows them to be chained into one
    // line.
    std::vector<GdFeatureLineCollection> lines = {{u"ETW", {{{0, 2, 0}, {50, 2, 0}}, {{50, 2, 0}, {100, 2, 0}}}}};
    c->setFeatureLines(first, lines, {});
    c->setCodes({u"ETW", u"Crown"});
  }

  // The nearest centre line (type 1): Main for a point below it, Near above; the side line never.
  for (auto [y, expected] : {std::pair<double, VdDbObjectId>{-1, mainLine}, {9, nearLine}}) {
    // At y = 9 the side line is only 1 away but has type 2, so "Near" at distance 6 wins over
    // "Main" at 9. At y = -1 the distances are 1 to "Main" and 4 to "Near".
    sPoint p{120, y, 0};
    VdDbObjectId found;
    sPLine line;
    ASSERT_EQ(ExtractNearestCentreLineAlignmentFromGeodrinCorridor(corridor, &p, &found, &line), 1);
    EXPECT_EQ(found, expected) << y;
    // 250 long at steps of 0.25 gives 1000 steps and so 1001 vertices.
    EXPECT_EQ(Vertices(line).size(), 1001u);
    DropsPLineVertexList(&line);
  }

  cCorridorData data;
  // "{Alignment}" is no code of the corridor: it asks for the line of the baseline's own alignment
  // in place of a feature line.
  data.SetFeatureLineCode(kCodeCentreLine, u"{Alignment}", 0);
  data.SetFeatureLineCode(kCodeRoadEdge, u"ETW", 0);
  ASSERT_EQ(ExtractAllAlignmentAndFeatureLinesFromGeodrinCorridor(corridor, &data), 1);
  EXPECT_EQ(CivilIdOf(&data.Identifier), corridor);
  std::vector<std::vector<double>> ranges;
  auto *first = static_cast<cCorridorAlignment *>(data.Alignments.Head);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CivilIdOf(&first->Identifier), mainLine);
  for (void *b = first->BaseLines.Head; b; b = RecordHeader(b)->Next)
    ranges.push_back({static_cast<cBaseLine *>(b)->StartStation, static_cast<cBaseLine *>(b)->EndStation});
  EXPECT_EQ(ranges, (std::vector<std::vector<double>>{{0, 250}}));
  auto *base = static_cast<cBaseLine *>(first->BaseLines.Head);
  // The alignment line of each baseline (1.0 steps), chained into one; the two edge pieces into one.
  ASSERT_NE(base->FeatureLines[kCodeCentreLine].Head, nullptr);
  EXPECT_EQ(RecordHeader(base->FeatureLines[kCodeCentreLine].Head)->Next, nullptr);
  // A lower bound, since 250 steps of 1.0 need 251 vertices and the joint at station 100 may add
  // to that.
  EXPECT_GE(Vertices(static_cast<DwgEntityPLine *>(base->FeatureLines[kCodeCentreLine].Head)->PLine).size(), 251u);
  ASSERT_NE(base->FeatureLines[kCodeRoadEdge].Head, nullptr);
  EXPECT_EQ(RecordHeader(base->FeatureLines[kCodeRoadEdge].Head)->Next, nullptr);
  int alignments = 0;
  for (void *a = data.Alignments.Head; a; a = RecordHeader(a)->Next) ++alignments;
  // Four baselines give three alignments because two of them share "Main". The side line counts
  // here, unlike in the search for the nearest centre line.
  EXPECT_EQ(alignments, 3);

  LinkedList codes{};
  EXPECT_EQ(ExtractFeatureLineCodesFromGeodrinCorridor(corridor, &codes), 1);
  EXPECT_EQ(Names(codes), (std::vector<std::u16string>{u"ETW", u"Crown"}));
  DropNamedCadObjectLList(&codes);
  EXPECT_EQ(TestFeatureLineCodesInGeodrinCorridor(corridor), 0);
  vdClearCommandLineRecord();
  EXPECT_EQ(ListFeatureLineCodesFromGeodrinCorridor(corridor), 1);
  std::u16string shown = vdCommandLineRecord();
  // Line breaks are dropped before comparing, so the check covers the texts and their order and
  // not how they are spread over lines.
  shown.erase(std::remove(shown.begin(), shown.end(), u'\n'), shown.end());
  EXPECT_EQ(shown, u"Corridor Feature Line CodesETWCrown");
  EXPECT_EQ(FeatureLineSecectJig(corridor, u"ETW"), 0);
  data.Drop();
}

// One set of codes is read from two encodings of the same file. The lookups run last, on a list
// that holds each code twice, so a match found first or second gives the same answer.
TEST_F(CivilReadTest, FeatureLineCodesAreReadAtStartUpAndLookedUp) {
  PlatformSetRegistryFolder(Utf8ToUtf16(folder_.string()));
  // No folder value: the list stays empty.
  EXPECT_EQ(LoadLocalizedFeatureLineCodes(), 1);
  EXPECT_EQ(block_->FeatureLineCodes.Head, nullptr);

  // The input mixes good lines with lines that must give no code: a leading slash, number 0, too
  // few fields, an empty line and one led by 1490 blanks. Fields after the fourth are ignored, a
  // missing description becomes empty, and a lone E9 byte among UTF-8 text is still read as é.
  const std::string lines =
      "12,CL,Crown,Centre line,extra\r\n/x,y,z\n0,a,b,c\n5,only\n\n7,X,Y\n" + std::string(1490, ' ') + "9,Q,R,S\n" +
      "8,\xC3\xA9t\xE9,E,caf\xC3\xA9\n";
  const std::u16string folder = Utf8ToUtf16((folder_ / "content").string());
  fs::create_directories(folder_ / "content");
  {
    // Written in binary so that the mixed line ends and raw bytes reach the file unchanged.
    std::ofstream out(folder_ / "content" / "GDNStockSubassemblyScripts.codes", std::ios::binary);
    out << lines;
  }
  ASSERT_TRUE(PlatformSetRegistryString(HKEY_LOCAL_MACHINE, vdProductKey(), kContentFolderValueName,
                                        (folder + u"/").c_str()));
  EXPECT_EQ(LoadLocalizedFeatureLineCodes(), 1);
  std::vector<std::vector<std::u16string>> got;
  for (auto *c = static_cast<FeatureLineCode *>(block_->FeatureLineCodes.Head); c; c = NextRecord(c))
    got.push_back({WFormatString(u"%d", c->Number), HostsCharText(c->LocalisedCode), HostsCharText(c->OriginalCode),
                   HostsCharText(c->Description)});
  const std::vector<std::vector<std::u16string>> expected = {{u"12", u"CL", u"Crown", u"Centre line"},
                                                             {u"7", u"X", u"Y", u""},
                                                             {u"8", u"\u00e9t\u00e9", u"E", u"caf\u00e9"}};
  EXPECT_EQ(got, expected);

  // The same file in UTF-16LE, and the folder without its separator: the same codes again (the list
  // is not emptied first).
  std::u16string wide = Utf8ToUtf16("12,CL,Crown,Centre line,extra\r\n/x,y,z\n0,a,b,c\n5,only\n\n7,X,Y\n" +
                                    std::string(1490, ' ') + "9,Q,R,S\n8,\xC3\xA9t\xC3\xA9,E,caf\xC3\xA9\n");
  {
    std::ofstream out(folder_ / "content" / "GDNStockSubassemblyScripts.codes", std::ios::binary);
    out << "\xFF\xFE";
    // The low byte goes first, matching the FF FE mark written before it.
    for (char16_t c : wide) out << char(c & 0xFF) << char(c >> 8);
  }
  ASSERT_TRUE(PlatformSetRegistryString(HKEY_LOCAL_MACHINE, vdProductKey(), kContentFolderValueName, folder.c_str()));
  EXPECT_EQ(LoadLocalizedFeatureLineCodes(), 1);
  got.erase(got.begin(), got.end());
  for (auto *c = static_cast<FeatureLineCode *>(block_->FeatureLineCodes.Head); c; c = NextRecord(c))
    got.push_back({WFormatString(u"%d", c->Number), HostsCharText(c->LocalisedCode), HostsCharText(c->OriginalCode),
                   HostsCharText(c->Description)});
  ASSERT_EQ(got.size(), 6u);
  // The first three entries come from the earlier load, so a caller that wants a fresh list has to
  // empty it before loading again.
  EXPECT_EQ(std::vector<std::vector<std::u16string>>(got.begin() + 3, got.end()), expected);

  // Lookups: exact and case-sensitive; a missing code answers itself.
  EXPECT_EQ(std::u16string(GetOriginalFeatureLineCodeFromLocalizedCode(u"CL")), u"Crown");
  EXPECT_EQ(std::u16string(GetOriginalFeatureLineCodeFromLocalizedCode(u"cl")), u"cl");
  // Q stood on the line led by 1490 blanks, which was not taken into the list, so the code comes
  // back as it was given.
  EXPECT_EQ(std::u16string(GetOriginalFeatureLineCodeFromLocalizedCode(u"Q")), u"Q");
  EXPECT_EQ(std::u16string(GetLocalizeFeatureLineCodeFromOriginalCode(u"Y")), u"X");
  EXPECT_EQ(std::u16string(GetLocalizedFeatureLineDescriptionFromLocalizedCode(u"CL")), u"Centre line");
  // An unknown code gives an empty description, whereas the code lookups hand back the code
  // itself.
  EXPECT_EQ(std::u16string(GetLocalizedFeatureLineDescriptionFromLocalizedCode(u"Q")), u"");
  EXPECT_EQ(FindFeatureLineCodeBasedOnOriginalCode(u"crown"), nullptr);
}

// Every polyline of a feature-line list as its vertices; the list freed.
std::vector<std::vector<std::vector<double>>> TakeLines(LinkedList *list) {
  std::vector<std::vector<std::vector<double>>> out;
  // Takes from the head until the list is empty, so the same list can be passed to the next call.
  // The loop ends only because the line is unlinked below.
  while (void *head = list->Head) {
    auto *line = static_cast<DwgEntityPLine *>(head);
    // The vertices are copied out before the line is freed.
    out.push_back(Vertices(line->PLine));
    // The unlinking has to come before the freeing, because it needs the links stored in the line
    // itself.
    corridor_memory::Unlink(line);
    corridor_memory::DropPolyline(line);
  }
  return out;
}

// The ends of a line in plan, lower x first (chaining may reverse a line).
std::vector<std::vector<double>> PlanEnds(const std::vector<std::vector<double>> &line) {
  // The line must have at least one vertex. Points compare by x and then by y, so {250, 2} and {0,
  // 2} are swapped into {0, 2}, {250, 2}.
  std::vector<double> a = {line.front()[0], line.front()[1]}, b = {line.back()[0], line.back()[1]};
  if (b < a) std::swap(a, b);
  return {a, b};
}

TEST_F(CivilReadTest, CorridorFeatureLinesOfAllBaselinesOrOfOneAlignment) {
  const VdDbObjectId mainLine = AddLineAlignment(u"Main", 0, 0, 250, 0, 1);
  const VdDbObjectId side = AddLineAlignment(u"Side", 0, 10, 250, 10, 2);
  const VdDbObjectId elsewhere = AddLineAlignment(u"Elsewhere", 0, 50, 10, 50, 1);
  VdDbObjectId corridor, profile;
  {
    CivilOpen<GdDocument> doc(Document());
    profile = doc->addProfileByLayout(u"P", mainLine, {}, {}, {});
    corridor = doc->addCorridor(u"C");
  }
  CivilOpen<GdProfile>(profile, VdOpenMode::kForWrite)->addFixedTangent({0, 0}, {250, 0});
  {
    CivilOpen<GdCorridor> c(corridor, VdOpenMode::kForWrite);
    const size_t first = c->addBaseline(u"B1", mainLine, profile);
    c->setBaselineStations(first, 0, 100);
    const size_t second = c->addBaseline(u"B2", mainLine, profile);
    c->setBaselineStations(second, 100, 250);
    const size_t third = c->addBaseline(u"B3", side, profile);
    c->setFeatureLines(first, {{u"ETW", {{{0, 2, 1}, {100, 2, 1}}}}, {u"etw", {{{0, 3, 0}, {5, 3, 0}}}}}, {});
    // The second piece starts at (100, 2, 1), exactly where the first one ends, so the two can be
    // chained across the boundary between baselines.
    c->setFeatureLines(second, {{u"ETW", {{{100, 2, 1}, {250, 2, 1.5}}}}}, {});
    // The side baseline's edge sits in an offset baseline's collection only.
    c->setFeatureLines(third, {}, {{{u"ETW", {{{0, 12, 0}, {250, 12, 0}}}}}});
  }
  // The 0 passed after this point sets no limit in these calls: lines that reach x = 250 come back
  // whole.
  const sPoint centre{0, 0, 0};
  LinkedList list{};

  // The whole corridor: Main's two pieces chained into one line, Side's line apart; "etw" is another code.
  ASSERT_EQ(ExtractFeatureLinesFromGeodrinCorridor(corridor, u"ETW", &centre, 0, 0.25, &list), 1);
  std::vector<std::vector<std::vector<double>>> ends;
  for (const auto &line : TakeLines(&list)) ends.push_back(PlanEnds(line));
  // Sorted by the y of the first end, so the check does not depend on the order in which the lines
  // were found.
  std::sort(ends.begin(), ends.end(), [](const auto &a, const auto &b) { return a[0][1] < b[0][1]; });
  EXPECT_EQ(ends, (std::vector<std::vector<std::vector<double>>>{{{0, 2}, {250, 2}}, {{0, 12}, {250, 12}}}));

  // One alignment: only its baselines; an alignment the corridor does not use gives 0 and nothing.
  struct Case {
    VdDbObjectId alignment;
    const char16_t *code;
    int32_t result;
    std::vector<std::vector<std::vector<double>>> ends;
  };
  const Case cases[] = {
      {side, u"ETW", 1, {{{0, 12}, {250, 12}}}},
      {mainLine, u"etw", 1, {{{0, 3}, {5, 3}}}},
      {mainLine, u"Missing", 1, {}},
      {elsewhere, u"ETW", 0, {}},
  };
  // The result tells whether the corridor uses the alignment and not whether a line was found: a
  // missing code on "Main" gives 1 with an empty list, and an alignment outside the corridor gives
  // 0.
  for (const Case &c : cases) {
    EXPECT_EQ(ExtractFeatureLinesFromGeodrinCorridorAlignment(corridor, c.alignment, c.code, &centre, 0, 0.25, &list),
              c.result)
        << Utf16ToUtf8(c.code);
    std::vector<std::vector<std::vector<double>>> got;
    for (const auto &line : TakeLines(&list)) got.push_back(PlanEnds(line));
    EXPECT_EQ(got, c.ends) << Utf16ToUtf8(c.code);
  }

  // "{Alignment}" along Main: 0-100 and 100-250 at 1.0 steps chained into one line over the alignment.
  ASSERT_EQ(ExtractFeatureLinesFromGeodrinCorridorAlignment(corridor, mainLine, u"{Alignment}", &centre, 0, 0.25, &list),
            1);
  const auto lines = TakeLines(&list);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(PlanEnds(lines[0]), (std::vector<std::vector<double>>{{0, 0}, {250, 0}}));
  EXPECT_GE(lines[0].size(), 251u);
  for (const auto &v : lines[0]) EXPECT_NEAR(v[1], 0.0, 1e-9);

  // No code, no corridor, or the plain host: 0 and nothing added.
  EXPECT_EQ(ExtractFeatureLinesFromGeodrinCorridor(corridor, nullptr, &centre, 0, 0.25, &list), 0);
  // An alignment's id is passed where a corridor is expected, so the class of the opened object
  // has to be checked.
  EXPECT_EQ(ExtractFeatureLinesFromGeodrinCorridor(mainLine, u"ETW", &centre, 0, 0.25, &list), 0);
  StartHost(false);
  EXPECT_EQ(ExtractFeatureLinesFromGeodrinCorridor(corridor, u"ETW", &centre, 0, 0.25, &list), 0);
  // TakeLines left the list empty, and none of the refused calls has put a line into it.
  EXPECT_EQ(list.Head, nullptr);
}

TEST_F(CivilReadTest, SitesByExactNameAndTheAssemblyInsertionSettings) {
  VdDbObjectId upper, lower;
  {
    CivilOpen<GdDocument> doc(Document());
    upper = doc->addSite(u"North");
    lower = doc->addSite(u"north");
  }
  EXPECT_EQ(GetSiteID(Document(), nullptr, u"north"), lower);
  EXPECT_EQ(GetSiteID(Document(), nullptr, u"North"), upper);
  EXPECT_TRUE(GetSiteID(Document(), nullptr, u"NORTH").isNull());
  EXPECT_TRUE(GetSiteID(Document(), nullptr, nullptr).isNull());
  // A site's id is given in place of the document's, so the answer is null although a site named
  // "North" exists.
  EXPECT_TRUE(GetSiteID(upper, nullptr, u"North").isNull());  // not a civil document

  // The first call answers the document's own settings, the second the values of the first.
  double d[4] = {-1, -1, -1, -1};
  // Each flag starts as the opposite of the value the first call has to return, so one that is not
  // written is noticed.
  bool b[5] = {false, true, true, false, false};
  ASSERT_EQ(SetCorridorAssemblyDefaultValues(Document(), 10, &d[0], 3, &d[1], 25, &d[2], 15, &d[3], false, &b[0],
                                             true, &b[1], true, &b[2], false, &b[3], false, &b[4]),
            1);
  EXPECT_EQ(std::vector<double>(d, d + 4), (std::vector<double>{5, 2, 20, 20}));
  EXPECT_EQ(std::vector<bool>(b, b + 5), (std::vector<bool>{true, false, false, true, true}));
  // Null is passed for the third number and the second flag. Their old values are not reported,
  // which is why d[2] stays 20 and not 25 and b[1] stays false. The new values are still stored,
  // as the check on the document shows.
  ASSERT_EQ(SetCorridorAssemblyDefaultValues(Document(), 1, &d[0], 1, &d[1], 1, nullptr, 1, &d[3], true, &b[0], true,
                                             nullptr, true, &b[2], true, &b[3], true, &b[4]),
            1);
  EXPECT_EQ(std::vector<double>(d, d + 4), (std::vector<double>{10, 3, 20, 15}));
  EXPECT_EQ(std::vector<bool>(b, b + 5), (std::vector<bool>{false, false, true, false, false}));
  const GdAssemblyDefaults stored = CivilOpen<GdDocument>(Document())->assemblyDefaults();
  EXPECT_EQ((std::vector<double>{stored.alongTangents, stored.alongCurves, stored.alongSpirals, stored.alongProfileCurves}),
            (std::vector<double>{1, 1, 1, 1}));
  EXPECT_TRUE(stored.atHorizontalPoints && stored.atSuperelevationPoints && stored.atProfilePoints &&
              stored.atHighLowPoints && stored.atOffsetTargetPoints);

  // Not a document, or the plain host: -1 and the out values untouched.
  double untouched = -7;
  EXPECT_EQ(SetCorridorAssemblyDefaultValues(upper, 2, &untouched, 2, nullptr, 2, nullptr, 2, nullptr, false, nullptr,
                                             false, nullptr, false, nullptr, false, nullptr, false, nullptr),
            -1);
  EXPECT_EQ(untouched, -7);
  StartHost(false);
  EXPECT_EQ(SetCorridorAssemblyDefaultValues(Document(), 2, &untouched, 2, nullptr, 2, nullptr, 2, nullptr, false,
                                             nullptr, false, nullptr, false, nullptr, false, nullptr, false, nullptr),
            -1);
  EXPECT_EQ(untouched, -7);
  EXPECT_TRUE(GetSiteID(Document(), nullptr, u"North").isNull());
}

TEST_F(CivilReadTest, DrawingFilePathFolderAndBaseName) {
  // A drawing never saved has no file name: the folder is empty and the stub stands alone.
  EXPECT_EQ(GetDrawingFilePath(), u"");
  EXPECT_EQ(GetDrawingDir(u"out.txt"), u"out.txt");
  EXPECT_EQ(GetDrawingFileName(u".log"), u".log");
  // A null stub counts as an empty one.
  EXPECT_EQ(GetDrawingFileName(nullptr), u"");

  // The folders have to exist before saving. This one has a dot in its name, so a search for the
  // extension that ran past the last separator would cut the path there.
  fs::create_directories(folder_ / "v1.2");
  fs::create_directories(folder_ / "x");  // the stand-in may read the backslash as a folder separator
  const std::u16string folder = Utf8ToUtf16(folder_.string()) + u"/";
  struct Case {
    std::u16string file, folder, baseName;
  };
  const Case cases[] = {
      {u"plan.dwg", folder, u"plan"},
      {u"a.b.c.dwg", folder, u"a.b.c"},
      {u"v1.2/noext", folder + u"v1.2/", u"noext"},  // a dot in the folder is not the extension
      {u"x\\y.dwg", folder + u"x\\", u"y"},          // the other separator
  };
  for (const Case &c : cases) {
    const std::u16string path = folder + c.file;
    // Saving gives the drawing its name, so each round changes what the three functions read.
    ASSERT_EQ(vdbWorkingDatabase()->saveAs(path.c_str()), Vd_eOk) << Utf16ToUtf8(path);
    EXPECT_EQ(GetDrawingFilePath(), path);
    // The folder keeps its trailing separator, so a stub joins it as a file of that folder.
    EXPECT_EQ(GetDrawingDir(u""), c.folder);
    EXPECT_EQ(GetDrawingDir(u"out.txt"), c.folder + u"out.txt");
    // Just the last extension is cut off: "a.b.c.dwg" leaves "a.b.c".
    EXPECT_EQ(GetDrawingFileName(u""), c.baseName);
    EXPECT_EQ(GetDrawingFileName(u"_report.txt"), c.baseName + u"_report.txt");
  }
}

// The answer is the state before the call and not a success code: 1 when the labels were visible,
// 0 when they were hidden. So switching them on from hidden answers 0.
TEST_F(CivilReadTest, LabelVisibilityAnswersItsFormerState) {
  // Called for its effect: it makes the drawing a civil one before the visibility is switched.
  Document();
  EXPECT_EQ(SetGeodrinLabelVisibility(false), 1);
  EXPECT_FALSE(CivilOpen<GdDocument>(Document())->defaultLabelVisibility());
  EXPECT_EQ(SetGeodrinLabelVisibility(false), 0);
  EXPECT_EQ(SetGeodrinLabelVisibility(true), 0);
  EXPECT_TRUE(CivilOpen<GdDocument>(Document())->defaultLabelVisibility());
}

TEST_F(CivilReadTest, AnErrorOfTheCivilModelIsLoggedAndAbortsItsTransaction) {
  const VdDbObjectId road = AddLineAlignment(u"Road", 0, 0, 100, 0);
  sPLine line;
  // Makes the next call of this name fail, so the fault strikes while the alignment is being read.
  gdFailNextCall(u"Alignment.PointLocation");
  const int32_t before = vdTransactionManager()->numActiveTransactions();
  EXPECT_EQ(ExtractAlignmentFromGeodrinAlignment(road, &line, nullptr), 0);
  // The count is compared with the one taken before, so a transaction left open by the error path
  // would show.
  EXPECT_EQ(vdTransactionManager()->numActiveTransactions(), before);
  DropsPLineVertexList(&line);
  double station = -1, offset = -1;
  gdFailNextCall(u"Alignment.StationOffset");
  EXPECT_EQ(ImprovedAlignmentStationOffset(road, 30, 2, &station, &offset), -1);
  // Both values started at -1, so the service sets them to 0 even when it fails. A station of 0
  // therefore means nothing without the result code.
  EXPECT_EQ(station, 0.0);
  EXPECT_EQ(offset, 0.0);
}

}  // namespace
