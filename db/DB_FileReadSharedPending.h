/*
** Temporary: the shared sub-records of the stream layer that the stream-layer owner is adding to
** DB_FileReadCommon.h; these declarations and their binary forms go when that lands.
*/
#pragma once
#include "db/DB_FileReadCommon.h"
#include "db/DB_RECORDS.h"

/* Declares writers and readers that carry parts of a library row, a load and an object's attribute
   data through a stream, each under a name the caller passes, with two text helpers beside them.
   The writers take their record as const, while the readers fill one that the caller must already
   hold. The user record has a writer here but no reader. */
int32_t WriteGeneralDetailsToStream(WriteStreamDetails *stream, const char16_t *name, const ComponentHeader *row);
int32_t ReadGeneralDetailsFromStream(ReadStreamDetails *stream, const char16_t *name, ComponentHeader *row);
int32_t WriteRowIdentityToStream(WriteStreamDetails *stream, const char16_t *name, const ComponentHeader *row);
/* Beside the row, the caller passes a pointer for the name text and a description buffer with its
   length in char16_t units. */
int32_t ReadRowIdentityFromStream(ReadStreamDetails *stream, const char16_t *name, ComponentHeader *row,
                                  sChar **nameText, char16_t *description, int32_t descriptionChars);
int32_t WriteRowStampToStream(WriteStreamDetails *stream, const char16_t *name, const ComponentHeader *row);
int32_t ReadRowStampFromStream(ReadStreamDetails *stream, const char16_t *name, ComponentHeader *row);
int32_t WriteUserToStream(WriteStreamDetails *stream, const char16_t *name, const User *user);
int32_t ScramblesCharText(sChar *text);
int32_t WriteLoadToStream(WriteStreamDetails *stream, const char16_t *name, const CG *load);
int32_t ReadLoadFromStream(ReadStreamDetails *stream, const char16_t *name, CG *load);
int32_t NormaliseThrustSettingName(sChar **target, const sChar *source);
int32_t WriteObjectAttribToStream(WriteStreamDetails *stream, const char16_t *name, const ObjectAttribData *data);
int32_t ReadObjectAttribFromStream(ReadStreamDetails *stream, const char16_t *name, ObjectAttribData *data);
