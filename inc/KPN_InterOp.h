/*
** The model-exchange (KMX) interface of the console-host module: the records a design program fills
** and the two functions it finds in the module by their plain names. Caller and module are built by one
** compiler and standard library, so texts are std::u16string (read up to their first null) and the arm
** array a std::vector. Distances and elevations are in drawing units.
**
** The parking-row records serve an import the module holds but no export reaches.
*/
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class VdDbDatabase;

namespace KPN_INTEROP {

// One roundabout of the exchange model.
struct KMXRoundaboutDetails {
  std::u16string Identity;           // finds the junction of an earlier import; stored in a new one
  std::u16string Name;               // the junction's Title
  std::u16string StandardIdentity;   // GUID of the junction design standard
  std::u16string Text4;              // not read
  std::u16string Text5;              // not read
  std::u16string ExistingGroundSurface;  // name of the civil surface
  double Centre[3] = {};             // x, y; z not read
  double Origin[3] = {};             // subtracted from the centre (x, y); z not read
  double ElevationAtCentre = 0.0;
  int32_t CirculatoryLanes = 0;      // below 1 counts as 1
  double Unread11[16] = {};
  double CentreIslandDiameter = 0.0;
  double ApronWidth = 0.0;
  double Unread14 = 0.0;
  double CrossfallDirection = 0.0;   // whole-circle bearing in degrees, clockwise from north
  double Crossfall = 0.0;
  int32_t Unread17 = 0;
  int32_t Unread18 = 0;
  double KerbOffset = 0.0;
  double Unread20 = 0.0;
  int32_t Unread21 = 0;
};

// One arm of a roundabout, tied to a civil alignment by name.
struct KMXRoundaboutARMDetails {
  std::u16string Identity;       // matched against, and stored in, the arm's GUID
  int32_t SortKey = 0;           // ascending order is the order of travel round the roundabout
  std::u16string AlignmentName;
  double Unread4 = 0.0;
  double BlendPoint[2] = {};
  double ElevationAtStart = 0.0;
  int32_t ApproachLanes = 0;
  int32_t DepartLanes = 0;
  int32_t EntryLanes = 0;
  int32_t ExitLanes = 0;
  double ApproachLaneWidth = 0.0;
  double ExitLaneWidth = 0.0;
  double CentreGapWidth = 0.0;
  double Unread14 = 0.0;
  double Unread15 = 0.0;
  double VerticalTransitionRadius = 0.0;
};

// Sorts the records ascending by sort key, stably (equal keys keep the caller's order).
void sortArms(std::vector<KMXRoundaboutARMDetails> &arms);

}  // namespace KPN_INTEROP

// The argument of kpnInterOp_handleRoundabout; its arms are sorted in place by the call.
struct KPNRoundaboutData {
  KPN_INTEROP::KMXRoundaboutDetails details;
  std::vector<KPN_INTEROP::KMXRoundaboutARMDetails> arms;
};

// One parking row of the exchange model.
struct KMXParkingRowDetails {
  std::u16string Identity;          // finds the row of an earlier import; stored in a new one
  std::u16string Name;              // the row's Title
  std::u16string StandardIdentity;  // GUID of the parking layout standard
  std::u16string Text4;             // not read
  int32_t BayType = 0;              // BayTypeID of both sides
};

// One vertex of a row path; Bulge is that of the segment to the next vertex.
struct KMXParkingRowVertexDetails {
  double X;
  double Y;
  double Bulge;
};

// One special-bay range. Side 0, 1 or -1 for both; Width in metres, 0 keeping the bay type's width.
struct KMXParkingRowBayOverrides {
  int32_t VertexNumber;
  int32_t BayNumber;
  int32_t BayCount;
  int32_t Side;
  int32_t BayType;
  double Width;
};

// The module's interface: the outputs are set to 1 (interface), 1802 (version) and 800 (build); true
// when the caller's interface version is at most 1.
extern "C" bool kpnInterOp_version(int32_t interfaceVersion, int32_t &kpnVersion, int32_t &kpnBuild,
                                   int32_t &kpnInterfaceVersion);
// Creates or updates the roundabout in the current drawing (the database is only tested for null);
// true when it was saved into the drawing.
extern "C" bool kpnInterOp_handleRoundabout(VdDbDatabase *database, KPNRoundaboutData *data);
typedef bool (*KpnInterOpVersionFn)(int32_t, int32_t &, int32_t &, int32_t &);
typedef bool (*KpnInterOpHandleRoundaboutFn)(VdDbDatabase *, KPNRoundaboutData *);
