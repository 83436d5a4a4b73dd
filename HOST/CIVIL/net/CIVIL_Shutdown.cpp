/*
** The end of the civil-edition interface (see CIVIL_Shutdown.h).
*/
#include "HOST/CIVIL/net/CIVIL_Shutdown.h"

#include "inc/GlobalVariables.h"

int32_t ShutDownGeodrinAPIInterface() {
  if (GlobalVariables *gv = gGlobals; gv && gv->CIVILGone == 0) gv->CIVILGone = 1;
  return 1;
}
