// The DXF reader and the polyline pool: an LWPOLYLINE's vertex count (group 90) sizes its first pool
// block, a count that lies is harmless either way, and the vertices read are the file's.
#include "DxfTestSupport.h"
#include "dwg/DWG_DXFIN.h"
#include "tests/dwg/PLineTestSupport.h"

#include <string>

namespace {

class DxfReaderPoolTest : public DxfTest {};

// An ENTITIES section of one LWPOLYLINE that declares `declared` vertices and has `actual`.
std::string LwPolylineFile(const std::string &declared, int actual) {
  std::string s = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n0\n90\n" + declared + "\n70\n0\n";
  for (int i = 0; i < actual; ++i)
    s += "10\n" + std::to_string(1000000 + i) + "\n20\n" + std::to_string(-i) + "\n";
  return s + "0\nENDSEC\n0\nEOF\n";
}

TEST_F(DxfReaderPoolTest, TheVertexCountSizesTheFirstBlock) {
  struct Case {
    const char *declared;
    int actual;
    std::vector<int32_t> capacities;
  };
  const Case cases[] = {
      {"6", 6, {6}},
      {"2", 5, {2, 180}},            // fewer declared than given: the rest in an ordinary block
      {"9", 3, {9}},                 // more declared than given: a few slots left unused
      {"2147483647", 4, {180}},      // never more than an ordinary block for a count from a file
      {"-3", 4, {180}},
      {"0", 2, {180}},
  };
  for (const Case &c : cases) {
    const std::string path = PathOf("pool.dxf");
    std::ofstream(path, std::ios::binary) << LwPolylineFile(c.declared, c.actual);
    DwgEntityDrawing *d = ReadDXF(Wide(path).c_str());
    ASSERT_NE(d, nullptr) << c.declared;
    drawings_.push_back(d);
    auto *pl = static_cast<DwgEntityPLine *>(WorldViewPtr(d)->Entities.Head);
    ASSERT_NE(pl, nullptr) << c.declared;
    ASSERT_EQ(pl->PLine.Vertexes(), c.actual) << c.declared;
    int i = 0;
    for (const sPLineVertex *v = pl->PLine.GetFirstVertex(); v; v = v->Next, ++i)
      EXPECT_TRUE(Near3D(v->Point, 1000000 + i, -i, 0)) << c.declared << " vertex " << i;
    std::vector<int32_t> capacities;
    for (void *b = pl->PLine.Blocks.Head; b; b = RecordHeader(b)->Next)
      capacities.push_back(static_cast<sPLineVertexBuffer *>(b)->Capacity);
    EXPECT_EQ(capacities, c.capacities) << c.declared;
  }
}

}  // namespace
