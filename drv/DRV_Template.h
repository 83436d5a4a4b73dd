/*
** Vehicle turning templates: the default options, the table of template standards and the design-standard
** bands that choose a standard's values by vehicle length, the notes that describe a template's settings,
** and the flow that draws one template of a library vehicle into a block (CreateTemplateForVehicle). The
** drawing steps are in DRV_TemplateTurns, the title block in DRV_TemplateTitle.
**
** Surprising on purpose:
**   - A band applies when lower x f <= OverallLength < upper x f (f the path factor; a bound of 0 is none);
**     the first matching row of the standard wins. Its values are converted into the option's own unit
**     and used only when the row's value is not 0 and that unit is set.
**   - The report settings a drawing call changes are restored after it, cancels and failures included,
**     and the temporary path is dropped on every exit.
**   - The output file's folder is the user-interface module's data folder; without that module the
**     engine's own user data folder stands in.
*/
#pragma once
#include "inc/TemplateOptions.h"

#include <cstdint>
#include <string>

struct DrawingSettings;
struct DwgEntityBlock;
struct DwgEntityView;
struct ObjectMapEntry;

// The template standards: four rows (1 custom, 2 to 4 design standards) and a row of zeros.
extern const TemplateStandard kTemplateStandards[5];
// The design-standard parameters by vehicle length, ended by a row of standard 0.
extern const TemplateStandardBand kTemplateStandardBands[13];

// Fills options with the defaults for the drawing settings. 1; -1 when either is missing.
int32_t GetDefaultTemplateOptions(TemplatePrinterOptions *options, DrawingSettings *settings);
// Stores the table of template standards in *table. 1; -1 for a null address.
int32_t GetTemplateStandardsPtr(const TemplateStandard **table);
// The first band of standard whose bounds (x factor) hold overallLength (drawing units); null when none.
const TemplateStandardBand *FindTemplateStandardBand(int32_t standard, double overallLength, double factor);
// Applies a band to options (a copy the template works on): one turn of the band's angle, flags 0x1B and
// the band's circles, approach and kerb where the band has them.
void ApplyTemplateStandardBand(TemplatePrinterOptions *options, const TemplateStandardBand *band);
// The notes sentences of the options' steering, radius limit, overturns and kerb, each preceded by two
// blanks.
std::u16string TemplateSettingsNotes(const TemplatePrinterOptions *options);
// The sentence of the kick-out (drawing units), checked against the band's kerb offset (x factor) when a
// band with one applies, and the warning when the kerb line lies inside the kick-out; empty for a
// kick-out of 0.
std::u16string TemplateKickoutNotes(const TemplatePrinterOptions *options, const TemplateStandardBand *band,
                                    double kickout, double factor);
// Draws one template of vehicle into block (into the view without one) and fills the view's title and
// notes. counter (may be null) is raised by one on success; templates and stepsPerTemplate drive the
// please-wait dialog (none for templates 0); allowBoxes lets a refusal be shown in a message box. 1, or
// -1 (cancelled, no vehicle, a guided or rear-steered vehicle, a path that could not be made).
int32_t CreateTemplateForVehicle(TemplatePrinterOptions *options, DwgEntityView *view, DwgEntityBlock *block,
                                 ObjectMapEntry *vehicle, int32_t *counter, int32_t templates,
                                 int32_t stepsPerTemplate, int32_t allowBoxes);
