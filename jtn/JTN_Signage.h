/*
** Signs of a junction: what the sign code shares between its files (records and the slot operations are in
** inc/LIB_JTN.h).
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstddef>
#include <string>

// ---- Files and texts (jtn/JTN_SignageFolders.cpp) ----
// True when the file exists, its name (not its folder) matched without case.
bool SignageFileExists(const char16_t *path);
// folder + blockName + ".info" into path; false (path empty) without a folder or a plain file name.
bool SignageInfoFilePath(const char16_t *folder, const char16_t *blockName, char16_t *path, size_t pathChars);
// Looks for the sign's information file in the sign folders; the first folder holding it becomes the
// sign's block folder (true). False, touching no disk, without a plain BlockName.
bool FindSignageInfoFile(MelbrinSignage *sign);
// "junction - arm - sign [type]" (without an arm "junction - sign [type]") into ExtendedName. 1 or -1.
int32_t BuildSignageExtendedName(MelbrinSignage *sign);
// "sign [type]".
std::u16string SignageShortLabel(const MelbrinSignage *sign);

// ---- Placement (jtn/JTN_SignagePlace.cpp) ----
// Places the location by its four methods (links to junction and arm must be set): 1, or -1 with
// SIGNAGE_PlaceFailed set.
int32_t PlaceSignageLocation(MelbrinSignageLocation *location);
// The splitter-island corner of a method 50..53 with its lateral and longitudinal directions; false
// without an island or for another method.
bool SplitterIslandFrame(const Junction *junction, const JunctionArm *arm, int32_t method, sPoint *p, double *a1,
                         double *a2);
// The number of faces of a post in the plan layout: 4 for no face angle, else trunc(360 / angle) in 1..360.
int32_t SignageFaceCount(double faceAngle);
// Lays the shown plates of an active location out flat in plan, face by face, and sets kSignageLaidOut.
void LayOutSignagePlates(MelbrinSignageLocation *location);
// Where a plate stands relative to its post (at scale) and the direction it faces.
void SignagePlatePosition(const MelbrinSignage *sign, sPoint *point, double *angle, double scale);
// The datum of the location's longitudinal method on the entry (entry) or exit side of the arm; false
// when the arm lacks what the method needs.
bool SignageArmDatum(const Junction *junction, const JunctionArm *arm, const SignageConfig &cfg, bool entry,
                     sPoint *datum);

// ---- Calculation and editing (jtn/JTN_SignageCalc.cpp) ----
// The inverse of the placement: the location's offsets (and, around a roundabout with Ctrl held, its
// Rotation) for a post standing at point. 1 or -1.
int32_t SignageOffsetsFromPoint(MelbrinSignageLocation *location, const sPoint *point);
// A sign grip of the junction dragged to point: 350 moves the post, 351 turns it. gripLocation may be the
// location of a drag copy of the junction. 1 or -1.
int32_t ProcessSignageGrip(Junction *junction, int32_t gripID, MelbrinSignageLocation *gripLocation,
                           const sPoint *point);
// A host block of a location moved (entity id: the insert's id, UniqueID + 4000, or the UniqueID). With
// test: 1 when it stands more than 1 mm or 0.1 degree off the post, else -1 (re-placed with replace).
// Without: the offsets and Rotation taken from the block, the post placed again; 1. -1 when the arm or the
// location is not found.
int32_t UpdateJunctionArmSignLocation(Junction *junction, int32_t armIndex, int32_t entityID, const sPoint *point,
                                      double angle, int32_t replace, int32_t test);
