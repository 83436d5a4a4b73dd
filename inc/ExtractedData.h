/*
** The record of one name taken from a drawing (struct id 602): the full-host module lists the
** drawing's block names in it, and the user-interface module reads the list. Made and freed through
** the engine's memory slots, so either side may free it (slot ReleaseExtractedData frees a whole list
** with what each record owns).
*/
#pragma once
#include "inc/StructHeader.h"

struct sChar;

struct ExtractedData {
  StructHeader Header;
  sChar *Name;          // owned
  LinkedList Nested;    // ExtractedData records of a nested list, owned
  void *Further;        // one further record (any engine record without owned parts), owned
};
