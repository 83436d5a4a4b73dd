/*
** Errors of the civil edition's object model, the short transactions of every civil read, and the small
** helpers all readers share (see CIVIL_Interop.h). An error becomes one event-log line; nothing is shown
** to the user.
*/
#include "HOST/CIVIL/net/CIVIL_Interop.h"

#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_pline.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "inc/GlobalVariables.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/win/WinString.h"

namespace {
constexpr uint32_t kCivilEditionBit = 1024;
}  // namespace

bool IsCivilHost() { return gGlobals && (uint32_t(gGlobals->HostCapabilityBits) & kCivilEditionBit) != 0; }

int32_t HandleDotNETException(const char *file, int32_t line, bool, const GdException &error) {
  EventLog(file, line, u".Net Exception called", error.fullText().c_str(), error.message().c_str(),
           error.source().c_str());
  return -1;
}

int32_t HandleDotNETExceptionAndAbortTransaction(const char *file, int32_t line, bool noMessageBox,
                                                 const GdException &error) {
  // The event-log line is written before the abort, so the error is on record whatever becomes of
  // the transaction.
  HandleDotNETException(file, line, noMessageBox, error);
  // The count is checked first because the error may arrive with no transaction open, and then
  // there is nothing to abort. One call ends just the innermost transaction; outer ones stay open
  // for their owners.
  if (VdTransactionManager *manager = vdTransactionManager(); manager && manager->numActiveTransactions() > 0)
    manager->abortTransaction();
  return -1;
}

// RunCivilRead passes a null error from its catch-all branch, where there is no exception object
// to ask, and the log then says "unknown error". Otherwise what() is read as UTF-8 and serves as
// both full text and message, with an empty source.
int32_t HandleForeignException(const char *file, int32_t line, const std::exception *error) {
  const std::u16string text = error ? Utf8ToUtf16(error->what()) : std::u16string(u"unknown error");
  EventLog(file, line, u".Net Exception called", text.c_str(), text.c_str(), u"");
  return -1;
}

CivilTransaction::CivilTransaction() {
  VdTransactionManager *manager = vdTransactionManager();
  // Without a manager, or when the start fails, open_ stays false and both Commit and Abort do
  // nothing. The constructor reports no failure, so RunCivilRead still runs its read.
  open_ = manager && manager->startTransaction() == Vd_eOk;
}

// After a Commit this does nothing, as open_ is already false. It matters for an exception that is
// not a GdException: unwinding out of RunCivilRead's inner block aborts here, before the outer
// handler logs.
CivilTransaction::~CivilTransaction() { Abort(); }

void CivilTransaction::Commit() {
  if (!open_) return;
  // Cleared before the manager is called, so a later Abort or the destructor cannot end the same
  // transaction a second time.
  open_ = false;
  if (VdTransactionManager *manager = vdTransactionManager()) manager->endTransaction();
}

void CivilTransaction::Abort() {
  if (!open_) return;
  open_ = false;
  if (VdTransactionManager *manager = vdTransactionManager()) manager->abortTransaction();
}

// ---- shared helpers ----------------------------------------------------------------------------------------

VdDbObjectId CivilIdOf(const CADObjectIdentifier *identifier) {
  VdDbObjectId id;
  // Unless the lookup answers exactly 1, whatever it left in id is dropped, so callers need only
  // test for null.
  if (!identifier || GetCADObjectId(identifier, &id) != 1) id.setNull();
  return id;
}

bool AppendVertex(sPLine *polyline, double x, double y, double z, double bulge) {
  sPLineVertex *vertex = NewsPLineVertex(polyline, __FILE__, __LINE__);
  if (!vertex) return false;
  vertex->Point.x = x;
  vertex->Point.y = y;
  vertex->Point.z = z;
  vertex->Bulge = bulge;
  return true;
}

bool AppendNamedCadObject(LinkedList *list, const std::u16string &name, const VdDbObjectId &id, uint16_t objectType) {
  if (!list) return false;
  auto *entry = static_cast<NamedCadObject *>(
      AllocateMemory(STRUCTID_NamedCadObject, int32_t(sizeof(NamedCadObject)), __FILE__, __LINE__));
  if (!entry) return false;
  CopyTosChar(__FILE__, __LINE__, &entry->Name, name.c_str());
  // A null id leaves the identifier as allocated; the entry is still listed with its name and
  // type.
  if (!id.isNull()) SetCADObjectIdfromObjectId(&entry->ObjectID, id);
  // Set after the identifier is filled, so the caller's type stands whatever the call above stored
  // there.
  entry->ObjectID.ObjectType = objectType;
  // Linked last, so the list does not hold a half-filled entry, and a failed allocation leaves it
  // unchanged.
  AddToList(entry, &list->Head, &list->Tail);
  return true;
}

VdDbDatabase *CivilSettingsDatabase(const DrawingSettings *settings) {
  void *database = settings ? settings->DwgDatabase : nullptr;
  return database ? static_cast<VdDbDatabase *>(database) : vdbWorkingDatabase();
}

VdDbObjectId CivilDocumentOf(VdDbDatabase *database) {
  return database ? GdDocument::idOf(database) : VdDbObjectId::kNull;
}
