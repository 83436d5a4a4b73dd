/*
** The junction warning tables: the warning types (15 rows, the warning-symbol layer's default map) and
** the warning tests (258 checks and the end row, in the order the checks are listed), and the arm texts
** of a junction warning. Data only, kept in the order of their source; the rows' TestID 65535 (the end
** row) is the layer's negative end mark as a 16-bit value.
*/
#include "jtn/JTN_Warnings.h"

#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_SCHAR.h"
#include "general/GEN_NUMBERS.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// The ids here and in the two lines below are core text ids, looked up at run time by CoreText, so
// the wording comes from the core string table and not from this file. They serve
// FormatArmWarningTexts only. The text ids in the table rows further down are plain data that
// nothing in this file looks up.
constexpr int32_t kTextEntry = 11048;
// Used for side 1 alone; FormatArmWarningTexts takes the entry text for every other side value.
constexpr int32_t kTextExit = 10983;
// The place holder %1 takes a string, so the lane number has to be turned into characters before
// the lookup. That differs from the lane suffix 11047 of the table rows, whose %d stands for a
// number; the two ids are not interchangeable.
constexpr int32_t kTextLane = 10984;  // "Lane %1"

// { test, name text, arm suffix (11046 " arm %d"), lane suffix (11047 " lane %d"), description, name used
// when the text ids are 0, -, -, message }.
const WarningSymbolTestIDMap kJunctionWarningTests[] = {
    {1, 10963, 0, 0, 11153, u"Check For Design Standards", nullptr, nullptr, 11177},
    {2, 10964, 0, 0, 11154, u"Check For Scaling Units", nullptr, nullptr, 11178},
    {8, 0, 0, 0, 0, u"Unusable Geometry", nullptr, nullptr, 0},
    {3, 0, 0, 11047, 0, u"Lane Width Pinched", nullptr, nullptr, 0},
    {4, 10995, 0, 0, 10991, u"Non-Korvenet Standard", nullptr, nullptr, 10993},
    {5, 10996, 0, 0, 10992, u"Unlocked Standard", nullptr, nullptr, 10994},
    {6, 11231, 0, 0, 11232, u"Edited Standard", nullptr, nullptr, 11233},
    {7, 11234, 0, 0, 11235, u"Insecure Standard Used", nullptr, nullptr, 11236},
    {13, 10966, 0, 0, 11156, u"Inscribed Circle Diameter", nullptr, nullptr, 11180},
    {14, 0, 0, 0, 0, u"Center Island Diameter", nullptr, nullptr, 0},
    {15, 0, 0, 0, 0, u"Apron Width", nullptr, nullptr, 0},
    {300, 0, 0, 0, 0, u"Apron Diameter", nullptr, nullptr, 0},
    {16, 0, 0, 0, 0, u"Circulatory Lanes", nullptr, nullptr, 0},
    {17, 0, 0, 11047, 0, u"Circulatory Lane Width", nullptr, nullptr, 0},
    {18, 0, 0, 0, 0, u"Curb Offset", nullptr, nullptr, 0},
    {197, 0, 0, 0, 0, u"Inside Lane Offset", nullptr, nullptr, 0},
    {19, 0, 0, 0, 0, u"Circulatory width", nullptr, nullptr, 0},
    {20, 10979, 11046, 0, 11149, u"Invalid Arm", nullptr, nullptr, 11063},
    {21, 0, 11046, 0, 0, u"Entry Lanes", nullptr, nullptr, 0},
    {22, 0, 11046, 0, 0, u"Entry Lane Width", nullptr, nullptr, 0},
    {25, 0, 11046, 0, 0, u"Entry Width", nullptr, nullptr, 0},
    {23, 0, 11046, 0, 0, u"Entry Lane Tangential Point", nullptr, nullptr, 0},
    {24, 0, 11046, 0, 0, u"User Defined Alignment - no solution", nullptr, nullptr, 0},
    {290, 0, 11046, 0, 0, u"Deviation Point Offset", nullptr, nullptr, 0},
    {291, 0, 11046, 0, 0, u"Approach Deflection", nullptr, nullptr, 0},
    {292, 0, 11046, 0, 0, u"Final Straight Section", nullptr, nullptr, 0},
    {293, 0, 11046, 0, 0, u"Transition Arc Radius", nullptr, nullptr, 0},
    {220, 0, 11046, 0, 0, u"Entry Curb Offset", nullptr, nullptr, 0},
    {221, 0, 11046, 0, 0, u"Entry Curb Taper Offset", nullptr, nullptr, 0},
    {222, 0, 11046, 0, 0, u"Entry Curb Taper Length Ratio", nullptr, nullptr, 0},
    {223, 0, 11046, 0, 0, u"Entry Curb Outer Radius", nullptr, nullptr, 0},
    {224, 0, 11046, 0, 0, u"Entry Curb Inner Radius", nullptr, nullptr, 0},
    {225, 0, 11046, 0, 0, u"Entry Curb Outer Radius Is Not Solvable", nullptr, nullptr, 0},
    {226, 0, 11046, 0, 0, u"Entry Curb Inner Radius Is Not Solvable", nullptr, nullptr, 0},
    {30, 0, 11046, 0, 0, u"Exit Lanes", nullptr, nullptr, 0},
    {31, 0, 11046, 0, 0, u"Exit Lane Width", nullptr, nullptr, 0},
    {34, 0, 11046, 0, 0, u"Exit Width", nullptr, nullptr, 0},
    {33, 0, 11046, 0, 0, u"Exit Lane Tangential Point", nullptr, nullptr, 0},
    {230, 0, 11046, 0, 0, u"Exit Curb Offset", nullptr, nullptr, 0},
    {231, 0, 11046, 0, 0, u"Exit Curb Taper Offset", nullptr, nullptr, 0},
    {232, 0, 11046, 0, 0, u"Exit Curb Taper Length Ratio", nullptr, nullptr, 0},
    {233, 0, 11046, 0, 0, u"Exit Curb Taper Outer Radius", nullptr, nullptr, 0},
    {234, 0, 11046, 0, 0, u"Exit Curb Taper Inner Radius", nullptr, nullptr, 0},
    {235, 0, 11046, 0, 0, u"Exit Curb Taper Outer Radius Is Not Solvable", nullptr, nullptr, 0},
    {236, 0, 11046, 0, 0, u"Exit Curb Taper Inner Radius Is Not Solvable", nullptr, nullptr, 0},
    {40, 0, 11046, 0, 0, u"Road Approach Lanes", nullptr, nullptr, 0},
    {41, 0, 11046, 0, 0, u"Road Exit Lanes", nullptr, nullptr, 0},
    {42, 0, 11046, 0, 0, u"Road Lane Width", nullptr, nullptr, 0},
    {43, 0, 11046, 0, 0, u"Road Lane Width", nullptr, nullptr, 0},
    {44, 0, 11046, 0, 0, u"Road Center Gap Width", nullptr, nullptr, 0},
    {45, 0, 11046, 0, 0, u"Road Approach Speed Limit", nullptr, nullptr, 0},
    {50, 0, 11046, 0, 0, u"Entry Splitter Radius", nullptr, nullptr, 0},
    {51, 0, 11046, 0, 0, u"Entry Nearside Radius", nullptr, nullptr, 0},
    {52, 0, 11046, 0, 0, u"Exit Splitter Radius", nullptr, nullptr, 0},
    {53, 0, 11046, 0, 0, u"Exit Nearside Radius", nullptr, nullptr, 0},
    {54, 0, 11046, 0, 0, u"Inter-Arm Radius", nullptr, nullptr, 0},
    {60, 0, 11046, 0, 0, u"Entry Additional Lane Length", nullptr, nullptr, 0},
    {61, 0, 11046, 0, 0, u"Entry Taper Lane Length", nullptr, nullptr, 0},
    {62, 0, 11046, 0, 0, u"Exit Additional Lane Length", nullptr, nullptr, 0},
    {63, 0, 11046, 0, 0, u"Exit Taper Lane Length", nullptr, nullptr, 0},
    {64, 11019, 0, 11047, 11218, u"Circulatory width", nullptr, nullptr, 11217},
    {65, 0, 11046, 0, 0, u"Entry Flare Lane Width", nullptr, nullptr, 0},
    {67, 0, 0, 11047, 0, u"Entry Conflict Angle Method", nullptr, nullptr, 0},
    {70, 0, 11046, 0, 0, u"Entry Speed Limit", nullptr, nullptr, 0},
    {71, 0, 11046, 0, 0, u"Exit Speed Limit", nullptr, nullptr, 0},
    {90, 0, 11046, 0, 0, u"Splitter width", nullptr, nullptr, 0},
    {91, 0, 11046, 0, 0, u"Splitter Island Offsets", nullptr, nullptr, 0},
    {92, 0, 11046, 0, 0, u"Splitter Island Curbs Cross", nullptr, nullptr, 0},
    {93, 0, 11046, 0, 0, u"Splitter Island Length", nullptr, nullptr, 0},
    {95, 0, 11046, 0, 0, u"Splitter Island Crossing Curb Offset", nullptr, nullptr, 0},
    {94, 0, 11046, 0, 0, u"Splitter Island Crossing Refuge Width.", nullptr, nullptr, 0},
    {198, 0, 11046, 0, 0, u"Splitter Island Crossing Entry Corner Radius", nullptr, nullptr, 0},
    {199, 0, 11046, 0, 0, u"Splitter Island Crossing Internal Corner Radius", nullptr, nullptr, 0},
    {200, 0, 11046, 0, 0, u"Splitter Island Crossing External Corner Radius", nullptr, nullptr, 0},
    {96, 0, 11046, 0, 0, u"Splitter Island Crossing", nullptr, nullptr, 0},
    {98, 0, 11046, 0, 0, u"Splitter Island Crossing Entry Curb", nullptr, nullptr, 0},
    {99, 0, 11046, 0, 0, u"Splitter Island Crossing Exit Curb", nullptr, nullptr, 0},
    {97, 0, 11046, 0, 0, u"Splitter Island Crossing Refuge", nullptr, nullptr, 0},
    {100, 0, 0, 0, 0, u"Road Width (for ##EN0)", nullptr, nullptr, 0},
    {101, 0, 0, 0, 0, u"Circulatory Lane Width (for ##EN0)", nullptr, nullptr, 0},
    {102, 0, 0, 0, 0, u"Inscribed Curb Diameter (for ##EN0)", nullptr, nullptr, 0},
    {103, 0, 0, 0, 0, u"Circulatory lane radius (for ##EN0)", nullptr, nullptr, 0},
    {104, 10204, 0, 0, 11128, u"Mandatory Design Vehicle", nullptr, nullptr, 11129},
    {105, 0, 0, 0, 0, u"Design Vehicle Curb Offset", nullptr, nullptr, 0},
    {106, 0, 0, 0, 0, u"Design Vehicle Lane Offset", nullptr, nullptr, 0},
    {80, 0, 11046, 0, 0, u"Start Centerline Offset", nullptr, nullptr, 0},
    {81, 0, 11046, 0, 0, u"Start Distance From Yield Line", nullptr, nullptr, 0},
    {82, 0, 11046, 0, 0, u"Entry Offset", nullptr, nullptr, 0},
    {83, 0, 11046, 0, 0, u"Island Offset", nullptr, nullptr, 0},
    {84, 0, 11046, 0, 0, u"Exit Offset", nullptr, nullptr, 0},
    {86, 0, 11046, 0, 0, u"End Centerline Offset", nullptr, nullptr, 0},
    {85, 0, 11046, 0, 0, u"End Distance From Exit Line", nullptr, nullptr, 0},
    {87, 0, 11046, 0, 0, u"Radius Calculation Length", nullptr, nullptr, 0},
    {88, 0, 11046, 0, 0, u"Fastest Line Starting Point", nullptr, nullptr, 0},
    {89, 0, 11046, 0, 0, u"Fastest Line Ending Point", nullptr, nullptr, 0},
    {110, 0, 11046, 0, 0, u"Fastest Line Entry Radius", nullptr, nullptr, 0},
    {111, 0, 11046, 0, 0, u"Fastest Line Exit Radius", nullptr, nullptr, 0},
    {112, 0, 11046, 0, 0, u"Fastest Line 90 Degree Turn Radius", nullptr, nullptr, 0},
    {113, 0, 11046, 0, 0, u"Fastest Line Through Path Radius", nullptr, nullptr, 0},
    {114, 0, 11046, 0, 0, u"Fastest Line 270 Degree Turn Radius", nullptr, nullptr, 0},
    {115, 0, 11046, 0, 0, u"Fastest Line Radius", nullptr, nullptr, 0},
    {130, 0, 11046, 0, 0, u"Fastest Line Entry Speed", nullptr, nullptr, 0},
    {131, 0, 11046, 0, 0, u"Fastest Line Exit Speed", nullptr, nullptr, 0},
    {132, 0, 11046, 0, 0, u"Fastest Line 90 Degree Turn Speed", nullptr, nullptr, 0},
    {133, 0, 11046, 0, 0, u"Fastest Line Through Path Speed", nullptr, nullptr, 0},
    {134, 0, 11046, 0, 0, u"Fastest Line 270 Degree Turn Speed", nullptr, nullptr, 0},
    {135, 0, 11046, 0, 0, u"Fastest Line Speed", nullptr, nullptr, 0},
    {140, 0, 11046, 0, 0, u"Primary Circulatory Crownline Offset", nullptr, nullptr, 0},
    {141, 0, 11046, 0, 0, u"Secondary Circulatory Crownline Offset", nullptr, nullptr, 0},
    {142, 0, 11046, 0, 0, u"Approach Road Crownline Blend Point Offset", nullptr, nullptr, 0},
    {143, 0, 11046, 0, 0, u"Departing Road Crownline Blend Point Offset", nullptr, nullptr, 0},
    {144, 0, 11046, 0, 0, u"Approach Road Crownline Entry Offset", nullptr, nullptr, 0},
    {145, 0, 11046, 0, 0, u"Departing Road Crownline Exit Offset", nullptr, nullptr, 0},
    {146, 0, 11046, 0, 0, u"Crown Line Not Generated", nullptr, nullptr, 0},
    {150, 0, 11046, 0, 0, u"Sign Location Lateral Offset", nullptr, nullptr, 0},
    {151, 0, 11046, 0, 0, u"Sign Location Longitudinal Offset", nullptr, nullptr, 0},
    {152, 0, 11046, 0, 0, u"Sign Location Post Height", nullptr, nullptr, 0},
    {153, 0, 11046, 0, 0, u"Sign Location Post Rotation", nullptr, nullptr, 0},
    {154, 0, 11046, 0, 0, u"Sign Location Number of Posts", nullptr, nullptr, 0},
    {155, 0, 11046, 0, 0, u"Sign Location Post Separation", nullptr, nullptr, 0},
    {156, 0, 11046, 0, 0, u"Sign Location Post Radius", nullptr, nullptr, 0},
    {157, 0, 11046, 0, 0, u"Sign Location In Roadway", nullptr, nullptr, 0},
    {159, 0, 11046, 0, 0, u"Sign Location On Opposite Side", nullptr, nullptr, 0},
    {158, 0, 11046, 0, 0, u"Sign Location Beyond Blend Point", nullptr, nullptr, 0,
     u"%4: The post is located beyond the blend point"},
    {160, 0, 11046, 0, 0, u"Sign Mounting Height", nullptr, nullptr, 0},
    {161, 0, 11046, 0, 0, u"Sign Mounting Offset", nullptr, nullptr, 0},
    {162, 0, 11046, 0, 0, u"Sign Rotation", nullptr, nullptr, 0},
    {163, 0, 11046, 0, 0, u"Mandatory Sign", nullptr, nullptr, 0},
    {164, 0, 11046, 0, 0, u"Sign Plate Overlap", nullptr, nullptr, 0},
    {170, 0, 0, 0, 0, u"Roundel Surface - Overall Cross Slope", nullptr, nullptr, 0},
    {171, 0, 0, 0, 0, u"Roundel Surface - Apron Cross Slope", nullptr, nullptr, 0},
    {172, 0, 0, 0, 0, u"Roundel Surface - Crown Cross Slope", nullptr, nullptr, 0},
    {173, 0, 0, 0, 0, u"Roundel Surface - Intercrown Cross Slope", nullptr, nullptr, 0},
    {174, 0, 0, 0, 0, u"Roundel Surface - ICD Cross Slope", nullptr, nullptr, 0},
    {175, 0, 11046, 0, 0, u"Arm Surface - Grade At Start", nullptr, nullptr, 0},
    {176, 0, 11046, 0, 0, u"Arm Surface - Nearside Crossfall", nullptr, nullptr, 0},
    {177, 0, 11046, 0, 0, u"Arm Surface - Offside Crossfall", nullptr, nullptr, 0},
    {178, 0, 11046, 0, 0, u"Arm Surface - Vertical Transition Radius", nullptr, nullptr, 0},
    {180, 0, 11046, 0, 0, u"Visibility Subject Location", nullptr, nullptr, 0},
    {196, 0, 0, 0, 0, u"Unsupported Road Marking Solution", nullptr, nullptr, 0},
    {190, 0, 11046, 0, 0, u"Mandatory Road Marking", nullptr, nullptr, 0},
    {191, 0, 11046, 0, 0, u"Road Marking Lateral Offset", nullptr, nullptr, 0},
    {192, 0, 11046, 0, 0, u"Road Marking Longitudinal Offset", nullptr, nullptr, 0},
    {193, 0, 11046, 0, 0, u"Road Marking Angular Displacement", nullptr, nullptr, 0},
    {201, 0, 11046, 0, 0, u"Insufficient Space For Island Crossing", nullptr, nullptr, 0},
    {240, 0, 11046, 0, 0, u"Slip Lane Overall Road Width", nullptr, nullptr, 0},
    {241, 0, 11046, 0, 0, u"Slip Lane Inner Lane Width", nullptr, nullptr, 0},
    {242, 0, 11046, 0, 0, u"Slip Lane Outer Lane Width", nullptr, nullptr, 0},
    {243, 0, 11046, 0, 0, u"Slip Lane (Entry Side) - Deceleration Region Length", nullptr, nullptr, 0},
    {244, 0, 11046, 0, 0, u"Slip Lane (Entry Side) - Flare Length Ratio", nullptr, nullptr, 0},
    {245, 0, 11046, 0, 0, u"Slip Lane (Entry Side) - Gap Length", nullptr, nullptr, 0},
    {246, 0, 11046, 0, 0, u"Slip Lane (Entry Side) - Distance From Roundel", nullptr, nullptr, 0},
    {285, 0, 11046, 0, 0, u"Slip Lane (Entry Side) - Distance To Blend Point", nullptr, nullptr, 0},
    {247, 0, 11046, 0, 0, u"Slip Lane (Entry Side) - Inner Flare Radius", nullptr, nullptr, 0},
    {248, 0, 11046, 0, 0, u"Slip Lane (Entry Side) - Outer Flare Radius", nullptr, nullptr, 0},
    {271, 0, 11046, 0, 0, u"Slip Lane (Entry Side) - Inner Taper Length Ratio", nullptr, nullptr, 0},
    {249, 0, 11046, 0, 0, u"Slip Lane Joining Curve - Inner Curb Offset", nullptr, nullptr, 0},
    {250, 0, 11046, 0, 0, u"Slip Lane Joining Curve - Outer Curb Offset", nullptr, nullptr, 0},
    {251, 0, 11046, 0, 0, u"Slip Lane Joining Curve - Entry Radius", nullptr, nullptr, 0},
    {252, 0, 11046, 0, 0, u"Slip Lane Joining Curve - Middle Radius", nullptr, nullptr, 0},
    {253, 0, 11046, 0, 0, u"Slip Lane Joining Curve - Exit Radius", nullptr, nullptr, 0},
    {254, 0, 11046, 0, 0, u"Slip Lane Island - Entry Island Radius", nullptr, nullptr, 0},
    {255, 0, 11046, 0, 0, u"Slip Lane Island - Exit Island Radius", nullptr, nullptr, 0},
    {256, 0, 11046, 0, 0, u"Slip Lane Island - Entry Island Width", nullptr, nullptr, 0},
    {257, 0, 11046, 0, 0, u"Slip Lane Island - Exit Island Width", nullptr, nullptr, 0},
    {258, 0, 11046, 0, 0, u"Slip Lane Island - Max Island Width", nullptr, nullptr, 0},
    {259, 0, 11046, 0, 0, u"Slip Lane (Exit Side) - Acceleration Region Length", nullptr, nullptr, 0},
    {260, 0, 11046, 0, 0, u"Slip Lane (Exit Side) - Flare Length Ratio", nullptr, nullptr, 0},
    {261, 0, 11046, 0, 0, u"Slip Lane (Exit Side) - Gap Length", nullptr, nullptr, 0},
    {262, 0, 11046, 0, 0, u"Slip Lane (Exit Side) - Distance From Roundel", nullptr, nullptr, 0},
    {286, 0, 11046, 0, 0, u"Slip Lane (Exit Side) - Distance To Blend Point", nullptr, nullptr, 0},
    {263, 0, 11046, 0, 0, u"Slip Lane (Exit Side) - Inner Flare Radius", nullptr, nullptr, 0},
    {264, 0, 11046, 0, 0, u"Slip Lane (Exit Side) - Outer Flare Radius", nullptr, nullptr, 0},
    {272, 0, 11046, 0, 0, u"Slip Lane (Exit Side) - Inner Taper Length Ratio", nullptr, nullptr, 0},
    {265, 0, 11046, 0, 0, u"Slip lane entry inner curve is not solvable.", nullptr, nullptr, 0},
    {266, 0, 11046, 0, 0, u"Slip lane exit inner curve is not solvable.", nullptr, nullptr, 0},
    {267, 0, 11046, 0, 0, u"Slip lane entry outer curve is not solvable.", nullptr, nullptr, 0},
    {268, 0, 11046, 0, 0, u"Slip lane exit outer curve is not solvable.", nullptr, nullptr, 0},
    {269, 0, 11046, 0, 0, u"Slip lane entry flare length is greater than the gap and inner taper lengths which causes the lane width to narrow.", nullptr, nullptr, 0},
    {270, 0, 11046, 0, 0, u"Slip lane exit flare length is greater than the gap and inner taper lengths which causes the lane width to narrow.", nullptr, nullptr, 0},
    {273, 0, 11046, 0, 0, u"Slip lane entry island radius is too big", nullptr, nullptr, 0},
    {274, 0, 11046, 0, 0, u"Slip lane exit island radius is too big", nullptr, nullptr, 0},
    {275, 0, 11046, 0, 0, u"Slip lane entry inner curve crosses road edge of travel way.", nullptr, nullptr, 0},
    {276, 0, 11046, 0, 0, u"Slip lane exit inner curve crosses road edge of travel way.", nullptr, nullptr, 0},
    {277, 0, 11046, 0, 0, u"Excessive max island width specified for slip lane.", nullptr, nullptr, 0},
    {278, 0, 11046, 0, 0, u"Slip lane offside elevations calculation failed.", nullptr, nullptr, 0},
    {279, 0, 11046, 0, 0, u"Slip lane entry offside elevations PVI calculation failed probably due to excessive offset.", nullptr, nullptr, 0},
    {280, 0, 11046, 0, 0, u"Slip lane exit offside elevations PVI calculation failed probably due to excessive offset.", nullptr, nullptr, 0},
    {281, 0, 11046, 0, 0, u"Slip lane nearside elevations calculation failed.", nullptr, nullptr, 0},
    {282, 0, 11046, 0, 0, u"The slip lane entry offside crossfall transition distances are excessive or incompatible.", nullptr, nullptr, 0},
    {283, 0, 11046, 0, 0, u"The slip lane exit offside crossfall transition distances are excessive or incompatible.", nullptr, nullptr, 0},
    {350, 0, 11046, 0, 0, u"Slip Lane Middle Curve Elevation Adjust", nullptr, nullptr, 0},
    {351, 0, 11046, 0, 0, u"Slip Lane Entry Elevation Adjust", nullptr, nullptr, 0},
    {352, 0, 11046, 0, 0, u"Slip Lane Entry Elevation Adjust Offset", nullptr, nullptr, 0},
    {353, 0, 11046, 0, 0, u"Slip Lane Exit Elevation Adjust", nullptr, nullptr, 0},
    {354, 0, 11046, 0, 0, u"Slip Lane Exit Elevation Adjust Offset", nullptr, nullptr, 0},
    {355, 0, 11046, 0, 0, u"Slip Lane Entry Transition Distance", nullptr, nullptr, 0},
    {356, 0, 11046, 0, 0, u"Slip Lane Entry Region Crossfall", nullptr, nullptr, 0},
    {357, 0, 11046, 0, 0, u"Slip Lane Entry Curve Transition Distance", nullptr, nullptr, 0},
    {358, 0, 11046, 0, 0, u"Slip Lane Entry Curve Crossfall", nullptr, nullptr, 0},
    {359, 0, 11046, 0, 0, u"Slip Lane Middle Curve Crossfall", nullptr, nullptr, 0},
    {360, 0, 11046, 0, 0, u"Slip Lane Exit Curve Crossfall", nullptr, nullptr, 0},
    {361, 0, 11046, 0, 0, u"Slip Lane Exit Curve Transition Distance", nullptr, nullptr, 0},
    {362, 0, 11046, 0, 0, u"Slip Lane Exit Region Crossfall", nullptr, nullptr, 0},
    {363, 0, 11046, 0, 0, u"Slip Lane Exit Transition Distance", nullptr, nullptr, 0},
    {284, 0, 11046, 0, 0, u"Slip lane outer curb elevations calculation failed.", nullptr, nullptr, 0},
    {287, 0, 11046, 0, 0, u"Slip lane entry outer curve could not be properly constructed.", nullptr, nullptr, 0},
    {288, 0, 11046, 0, 0, u"Slip lane exit outer curve could not be properly constructed.", nullptr, nullptr, 0},
    {202, 0, 11046, 0, 0, u"The space is insufficient for entry corner radius.", nullptr, nullptr, 0},
    {203, 0, 11046, 0, 0, u"The space is insufficient for entry corner and internal corner radii", nullptr, nullptr, 0},
    {204, 0, 11046, 0, 0, u"The space is insufficient for entry corner and external corner radii", nullptr, nullptr, 0},
    {205, 0, 11046, 0, 0, u"The internal corner radius is too big which causes intersecting with crosswalk", nullptr, nullptr, 0},
    {206, 0, 11046, 0, 0, u"The external corner radius is too big which causes intersecting with crosswalk", nullptr, nullptr, 0},
    {207, 0, 11046, 0, 0, u"The space is insufficient for internal and external corner radii", nullptr, nullptr, 0},
    {310, 0, 0, 11047, 0, u"Crosswalk Entry", nullptr, nullptr, 0},
    {311, 0, 0, 11047, 0, u"Crosswalk Exit", nullptr, nullptr, 0},
    {312, 0, 11046, 0, 0, u"Splitter Island Crossing Offset From Entry Intersect", nullptr, nullptr, 0},
    {313, 0, 11046, 0, 0, u"Splitter Island Entry Crossing Width", nullptr, nullptr, 0},
    {314, 0, 11046, 0, 0, u"Splitter Island Entry Crossing Angle", nullptr, nullptr, 0},
    {315, 0, 11046, 0, 0, u"Splitter Island Crossing Offset From Exit Intersect", nullptr, nullptr, 0},
    {316, 0, 11046, 0, 0, u"Splitter Island Exit Crossing Width", nullptr, nullptr, 0},
    {317, 0, 11046, 0, 0, u"Splitter Island Exit Crossing Angle", nullptr, nullptr, 0},
    {208, 0, 11046, 0, 0, u"Splitter Island Entry Curb Radius", nullptr, nullptr, 0},
    {209, 0, 11046, 0, 0, u"Splitter Island Entry Curb Inner Offset", nullptr, nullptr, 0},
    {210, 0, 11046, 0, 0, u"Splitter Island Entry Curb Outer Offset", nullptr, nullptr, 0},
    {211, 0, 11046, 0, 0, u"Splitter Island Exit Curb Radius", nullptr, nullptr, 0},
    {212, 0, 11046, 0, 0, u"Splitter Island Exit Curb Inner Offset", nullptr, nullptr, 0},
    {213, 0, 11046, 0, 0, u"Splitter Island Exit Curb Outer Offset", nullptr, nullptr, 0},
    {214, 0, 11046, 0, 0, u"Splitter Island Roundel End Curb Radius", nullptr, nullptr, 0},
    {215, 0, 11046, 0, 0, u"Splitter Island Roundel End Curb Entry Side Offset", nullptr, nullptr, 0},
    {216, 0, 11046, 0, 0, u"Splitter Island Roundel End Curb Exit Side Offset", nullptr, nullptr, 0},
    {217, 0, 11046, 0, 0, u"Splitter Island Entry Fillet Radius", nullptr, nullptr, 0},
    {218, 0, 11046, 0, 0, u"Splitter Island Exit Fillet Radius", nullptr, nullptr, 0},
    {219, 0, 11046, 0, 0, u"Splitter Island Approach Fillet Radius", nullptr, nullptr, 0},
    {320, 0, 11046, 0, 0, u"Rumble Strip Inner Offset From Entry Intersect", nullptr, nullptr, 0},
    {321, 0, 11046, 0, 0, u"Rumble Strip Inner Strip Spacing", nullptr, nullptr, 0},
    {322, 0, 11046, 0, 0, u"Rumble Strip Outer Offset From Entry Intersect", nullptr, nullptr, 0},
    {323, 0, 11046, 0, 0, u"Rumble Strip Outer Strip Spacing", nullptr, nullptr, 0},
    {324, 0, 11046, 0, 0, u"Rumble Strip Outer Striping Area Length Along Road", nullptr, nullptr, 0},
    {325, 0, 11046, 0, 0, u"Rumble Strip Outer Strip Angle", nullptr, nullptr, 0},
    {330, 0, 11046, 0, 0, u"Speed Striping Inner Offset From Entry Intersect", nullptr, nullptr, 0},
    {331, 0, 11046, 0, 0, u"Speed Striping Inner Stripe Spacing", nullptr, nullptr, 0},
    {332, 0, 11046, 0, 0, u"Speed Striping Outer Offset From Entry Intersect", nullptr, nullptr, 0},
    {333, 0, 11046, 0, 0, u"Speed Striping Outer Stripe Spacing", nullptr, nullptr, 0},
    {334, 0, 11046, 0, 0, u"Speed Striping Outer Striping Area Length Along Road", nullptr, nullptr, 0},
    {335, 0, 11046, 0, 0, u"Speed Striping Outer Stripe Angle", nullptr, nullptr, 0},
    {340, 0, 11046, 0, 0, u"Turn Arrows Offset From Intersect", nullptr, nullptr, 0},
    {341, 0, 11046, 0, 0, u"Turn Arrows Minimum Distance Before Crosswalk", nullptr, nullptr, 0},
    {342, 0, 11046, 0, 0, u"Turn Arrows Minimum Distance After Crosswalk", nullptr, nullptr, 0},
    {343, 0, 11046, 0, 0, u"Turn Arrows Length", nullptr, nullptr, 0},
    {344, 0, 11046, 0, 0, u"Turn Arrows Width", nullptr, nullptr, 0},
    {364, 0, 0, 0, 0, u"Fastest paths are built for the first 32 movements only.", nullptr, nullptr, 0},
    {365, 0, 0, 0, 0, u"Fastest Line Outside Carriageway", nullptr, nullptr, 0},
    {366, 0, 11046, 0, 0, u"Capacity Model Entry Radius Not Found", nullptr, nullptr, 0},
    {367, 0, 11046, 0, 0, u"Capacity Model Entry Angle Not Measured", nullptr, nullptr, 0},
    {368, 0, 11046, 0, 0, u"Capacity Model Entry Angle By Another Method", nullptr, nullptr, 0},
    {369, 0, 11046, 0, 0, u"The space is insufficient for the entry additional lane.", nullptr, nullptr, 0},
    {370, 0, 11046, 0, 0, u"The space is insufficient for the exit additional lane.", nullptr, nullptr, 0},
    {371, 0, 11046, 0, 0, u"The entry yield line does not reach the entry kerb.", nullptr, nullptr, 0},
    {-1, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0},
};
// Ties the row constant to the table: std::size counts the end row too, so the constant is the
// number of checks plus one. Adding or removing a row without changing kJunctionWarningTestRows
// stops the build here. Otherwise GetJunctionWarningSymbolTestIDMap would hand out a count that
// runs past the table or hides its last rows.
static_assert(std::size(kJunctionWarningTests) == kJunctionWarningTestRows);

// The text into a buffer of bytes, cut to fit; empty for null.
void Put(char16_t *buffer, int32_t bytes, const std::u16string &text) {
  // Sizes are in bytes, and two bytes are the least that hold the terminator. A null buffer or a
  // size of 0, 1 or below zero leaves everything untouched, so a caller may pass null for a text
  // it does not want. The test also protects the next line: for a size of 0 or 1 the sum bytes / 2
  // - 1 is -1, which as a size_t becomes a huge limit and would switch the cut off.
  if (!buffer || bytes < 2) return;
  // Half the bytes gives the char16_t units, less one kept for the terminator. With 10 bytes there
  // are 5 units, so at most 4 characters of the text are kept; 11 bytes give the same 4, as the
  // odd byte is dropped by the integer division. With 2 bytes n is 0 and the result is an empty
  // string. A text shorter than the limit is copied whole.
  const size_t n = std::min(text.size(), size_t(bytes / 2 - 1));
  // The iterator offset is signed, hence the cast of n. The source range leaves out the string's
  // own terminator, and an empty text copies nothing.
  std::copy(text.begin(), text.begin() + ptrdiff_t(n), buffer);
  // Since n is at most bytes / 2 - 1, this index is at worst the last whole unit of the buffer.
  // The terminator is written for an empty text as well, which is how an old text in a reused
  // buffer gets cleared; units behind the terminator keep their former content.
  buffer[n] = 0;
}

// Looks up one core text and returns it as a string of its own, with a1 offered for the first
// place holder and null for the other three inserts. A failed lookup comes back as an empty string
// and not as an error, so the callers can pass the result straight to Put, which then empties the
// target buffer. Pass null for a1 when the text has no place holder.
std::u16string CoreText(int32_t id, const char16_t *a1) {
  // The buffer starts without any defined content, so it may be read only after a lookup that
  // reported success. Its length is the first of two limits on a text: kArmWarningTextChars units
  // here, then the size of the caller's buffer in Put.
  char16_t text[kArmWarningTextChars];
  // The size goes over in bytes, as sizeof gives it, and not in characters; a char16_t takes two
  // bytes, so passing the character count would offer only half of the buffer. Only the result 1
  // counts as success. Any other result leaves by this line before the buffer is read.
  if (GetPNCoreString(uint32_t(id), text, int32_t(sizeof text), a1, nullptr, nullptr, nullptr) != 1) return {};
  // The return type turns the array into a std::u16string, reading up to the first zero unit. The
  // characters are copied in that step, so nothing points into the local buffer once the function
  // has ended.
  return text;
}

}  // namespace

// Hands out the test table, which has no other way out of this file because it sits in the unnamed
// namespace. Rows are not sorted by test id and the id is no index: test 8 is the third row, ahead
// of test 3, and test 300 stands between 15 and 16. A lookup by id therefore has to scan the rows.
// Names are no key either, as tests 42 and 43 are both called "Road Lane Width".
const WarningSymbolTestIDMap *GetJunctionWarningSymbolTestIDMap(int32_t *count) {
  // The count is optional: a null pointer skips it and the table is returned all the same. It
  // includes the end row, so a loop over the full count also meets the row with test -1, whose
  // name pointer is null; a caller that prints names must stop before it.
  if (count) *count = kJunctionWarningTestRows;
  // The table has static storage, so the pointer stays valid for the whole run and every call
  // returns the same one. The caller must neither free it nor write through it.
  return kJunctionWarningTests;
}

// The counterpart of GetJunctionWarningSymbolTestIDMap for the warning types, with the same
// optional count. Here the rows live elsewhere: junctions use the default type map as it is and
// add nothing to it, so a change to that map also changes the junction warning types.
const WarningSymbolTypeMap *GetJunctionWarningSymbolTypeMap(int32_t *count) {
  // The number comes from a constant and not from the map itself. The constant has to match the
  // rows of the default map, so whoever changes the one must change the other; the static_assert
  // above covers the test table only.
  if (count) *count = kJunctionWarningTypeRows;
  return DefaultWarningSymbolTypeMap();
}

// Fills three separate texts for a warning: the arm's name, its side and its lane. Each goes
// through Put, so each has its own size in bytes, may be null, and is cut on its own. For an arm
// named "North", side 1 and lane 2 the results are "North", core text 10983, and core text 10984
// with 2 in place of %1. The junction parameter has no name because none of the texts depends on
// it.
int32_t FormatArmWarningTexts(const Junction *, int32_t side, int32_t lane, const JunctionArm *arm, char16_t *name,
                              int32_t nameBytes, char16_t *sideText, int32_t sideBytes, char16_t *laneText,
                              int32_t laneBytes) {
  // The condition reads as (arm && arm->Name), so a null arm is never followed and a null name
  // never reaches the string constructor, which must not be given a null pointer. In both cases
  // Put gets an empty string and the name buffer is cleared, not left with the name of an earlier
  // arm.
  Put(name, nameBytes, arm && arm->Name ? std::u16string(sCharPtr(arm->Name)) : std::u16string());
  // Side 1 is the exit; 0, 2 or a negative value all give the entry text, so no side value is
  // refused. The text has no insert, hence the null. It is written without looking at arm, so the
  // side is filled in even when the call ends in -1.
  Put(sideText, sideBytes, CoreText(side == 1 ? kTextExit : kTextEntry, nullptr));
  // Stays empty unless the block below fills it. It is declared outside that block so that the one
  // Put after it serves both cases.
  std::u16string laneLine;
  // Zero and negative numbers mean that the warning concerns no particular lane, and the lane text
  // is then empty. The number is shown as it was passed, with nothing added: lane 1 appears as 1.
  if (lane > 0) {
    // Lane is a positive int32_t here, so it has at most ten digits (2147483647), and 16 units
    // leave room for the terminator. The array ends with this block, which is fine because
    // CoreText returns a string that holds its own characters.
    char16_t number[16];
    // FormatLong is given the length in characters through std::size, while CoreText and Put count
    // in bytes; mixing up the two units would announce twice the space there is, or half of it.
    // What FormatLong returns is used directly as the insert for %1.
    laneLine = CoreText(kTextLane, FormatLong(lane, number, std::size(number)));
  }
  // Runs for every lane value. Putting it inside the condition would leave the text of an earlier
  // lane in the buffer whenever a warning without a lane follows.
  Put(laneText, laneBytes, laneLine);
  // The result tells only whether there was an arm. With a null arm the side and lane texts have
  // still been written and the name is empty. An arm without a name, a text that was cut, or a
  // core text that was not found all still give 1, so a caller who cares about those has to look
  // at the texts themselves.
  return arm ? 1 : -1;
}
