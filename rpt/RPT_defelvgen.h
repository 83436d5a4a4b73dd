/*
** The developer tool that writes a library's side elevations as table source (the report module's
** slot 7072). See RPT_defelvgen.cpp for where the files go and what a row holds.
*/
#pragma once

struct LibraryFileDetails;

// Writes RPT_defelv.h and RPT_defelvvx.h into the folder "generated" of the user data folder (made when
// missing) from the elevation shapes of library's unit types below -1 that no other unit shares. Both
// files replace the earlier ones only when both were written whole; nothing is written when either
// cannot be made. Shows one message when body shapes were skipped.
void WriteDefaultElevationHeaderFiles(LibraryFileDetails *library);
