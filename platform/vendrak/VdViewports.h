/*
** The host's viewports and visual styles, as far as the modules' animation views use them: the list of
** viewports (vdedVports), the viewport table with its record "*Active" written from the viewports
** (vdedVports2VportTableRecords), the visual-style dictionary of a drawing, the graphics chain that reads
** the current viewport's visual style (manager, 3D kernel, view, viewport parameters), and the world to
** user transform of points (vddbWcs2Ucs).
**
** Records: VdDbVisualStyle (a named style of a kind: 0 flat, 1 flat with edges, 2 Gouraud, 3 Gouraud with
** edges, 4 2D wireframe, 5 3D wireframe, 6 hidden, 7 basic, 8 realistic, 9 conceptual), the viewport table
** (VdDbViewportTable, a dictionary of VdDbViewportTableRecord by name) and its records (a visual-style id).
** Both are drawing data: they live in the named-object dictionary and are filed in both drawing forms.
**
** Surprising on purpose:
** - The dictionary "ACAD_VISUALSTYLE" with its ten styles (kinds 0 to 9 in that order) and the viewport
**   table are made the first time they are asked for, not with every new drawing, so that drawings that
**   never show a view keep their handles.
** - The current viewport (number 2) shows the visual style of the view record last made current that
**   carried one; none set yet reads as the 2D wireframe style (kind 4).
** - A test can make one step fail (vdSetViewFailure): the viewport list then holds no number, the
**   manager, kernel or view is not given, the parameters do not load, or the dictionary does not open.
*/
#pragma once
#include "platform/vendrak/VdDbDatabase.h"

#include <string>
#include <vector>

class VdDbVisualStyle : public VdDbObject {
  VD_DECLARE_MEMBERS(VdDbVisualStyle);

 public:
  const std::u16string &name() const { return name_; }
  void setName(const char16_t *name) { name_ = name ? name : u""; }
  int32_t type() const { return type_; }
  VdStatus setType(int32_t type);
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  std::u16string name_;
  int32_t type_ = 4;
};

class VdDbViewportTableRecord : public VdDbObject {
  VD_DECLARE_MEMBERS(VdDbViewportTableRecord);

 public:
  VdDbObjectId visualStyle() const { return visualStyle_; }
  VdStatus setVisualStyle(const VdDbObjectId &id);
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  VdDbObjectId visualStyle_;
};

// The viewport table: its records by name ("*Active" the current viewport's).
class VdDbViewportTable : public VdDbDictionary {
  VD_DECLARE_MEMBERS(VdDbViewportTable);
};

// The named-object dictionary keys of the two.
extern const char16_t kVdVisualStyleDictionary[];  // "ACAD_VISUALSTYLE"
extern const char16_t kVdViewportTable[];          // "VD_VPORT_TABLE"

// The visual-style dictionary of database (made with its ten styles when missing). Vd_eOk;
// Vd_eNotInDatabase without a database; Vd_eNotApplicable when the test made the dictionary step fail.
VdStatus vdbVisualStyleDictionary(VdDbDatabase *database, VdDbObjectId *id);
// The viewport table of database (made when missing, without records). Vd_eOk or Vd_eNotInDatabase.
VdStatus vdbViewportTable(VdDbDatabase *database, VdDbObjectId *id);

// ---- viewports ---------------------------------------------------------------------------------------------
// One entry of the host's viewport list: a 16-bit number (type 5003) or a corner point (type 5002).
struct VdResultEntry {
  int16_t type = 0;
  int16_t number = 0;
  VdGePoint3d point;
};
constexpr int16_t kVdRtShort = 5003, kVdRtPoint = 5002;
// The viewports of the current layout: the current viewport's number (2), then its lower-left and
// upper-right corners (0, 0) and (1, 1). Without a working database, or with the viewport step failing,
// only the corners.
std::vector<VdResultEntry> vdedVports();
// Writes the viewports into the working database's viewport table: the record "*Active" (made when
// missing) takes the current viewport's visual style (none set: the drawing's 2D wireframe style).
// Recorded. Vd_eOk, Vd_eNotInDatabase.
VdStatus vdedVports2VportTableRecords();
int32_t vdVports2VportTableRecordsCount();
// The current viewport's visual style (null: none set; it shows the 2D wireframe style). A view record
// made current with a visual style sets it (vdedSetCurrentView).
VdDbObjectId vdCurrentVisualStyle();
void vdSetCurrentVisualStyle(const VdDbObjectId &style);

// ---- graphics chain ----------------------------------------------------------------------------------------
class VdGsView {
 public:
  // The view's visual style's kind after its viewport's parameters were loaded; -1 before.
  int32_t visualStyleKind() const { return kind_; }

 private:
  friend bool vdgsLoadViewportParameters(int16_t, VdGsView *);
  int32_t kind_ = -1;
};
class VdGsKernel {
 public:
  // A new graphics view, or null (the view step failing). The caller frees it with releaseView.
  VdGsView *createView();
  void releaseView(VdGsView *view);
};
class VdGsManager {
 public:
  // The kernel with the 3D-drawing requirement (null: the kernel step failing); released by
  // releaseKernel.
  VdGsKernel *acquireKernel(bool threeD);
  void releaseKernel(VdGsKernel *kernel);
};
// The graphics-system manager of the current document (null: the manager step failing).
VdGsManager *vdgsGetManager();
// Loads the parameters of viewport number into view: true for the current viewport (2) unless the step
// fails.
bool vdgsLoadViewportParameters(int16_t number, VdGsView *view);
// Views and kernels still held (tests check that each was released).
int32_t vdgsHeldCount();

enum class VdViewStep : int32_t { kNone, kVports, kManager, kKernel, kView, kParameters, kStyleDictionary };
void vdSetViewFailure(VdViewStep step);

// ---- coordinates -----------------------------------------------------------------------------------------------
// A point (or with displacement a vector) from world to user coordinates. True; false without out.
bool vddbWcs2Ucs(const VdGePoint3d &world, VdGePoint3d *user, bool displacement);

// Forgets the current visual style, the record count and the failure (a test's start).
void vdResetViewports();
