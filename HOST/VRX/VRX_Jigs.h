/*
** The full host's template insert, general drag tool and what every drag tool shares: the template
** insert jig ostrTemplateInsertJig and its service (slot 3920), which turns a block of the engine's
** drawing model into a host block definition and inserts it where the user drags it; the point and angle jig
** ostrMelbrinGeneralJig (started by StartOstrMelbrinGeneralJig), with which the interactive commands drag
** one value of a program entity and have a callback apply it; the prompt and keyword builders of all
** jigs; and the script drive, which runs a drive script and hands its path-edit lines to the path edit
** service.
**
** Prompts are the prompt text, "[", the offered option texts separated by "/", the default in "<" and
** ">", and "]:"; callers add the brackets. Offered options are numbered 1, 2, 3 ... in the order they are
** added, and the host reports a typed keyword by that number.
**
** Surprising on purpose:
** - The prompt and the keyword list grow as options are added (a long option list would not fit a fixed
**   buffer); one option text is still cut at kJigOptionTextChars - 1 and one keyword at
**   kJigKeywordChars - 1 characters.
** - A "capital" is an upper-case Latin-1 character (A-Z, 0xC0-0xDE but 0xD7), decided by a fixed table and
**   never by the locale: a Greek capital does not count.
** - The jig's drag copy is refreshed from the entity before every sample; the entity itself is changed
**   only by the callback on a pick.
*/
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class VdDbEntity;
struct DwgEntityBlock;
struct VdPolylineVertex;
struct MelbrinCadEntity;
struct ObjectMapEntry;
struct PathHeader;
struct sPoint;

constexpr int32_t kJigOptionTextChars = 250;  // an option text: 249 characters and the terminator
constexpr int32_t kJigKeywordChars = 100;     // a keyword: 99 characters and the terminator
constexpr int32_t kJigPromptChars = 250;      // the prompt text loaded by StartJigPrompt
constexpr int32_t kJigInputControls = 138;    // the host input controls every drag of this module asks for

// The block's refresh flag: set (by another module), the next drag sample redraws even when the cursor has
// not moved. Every sampler reads it and then clears it.
constexpr uint32_t kJigRefreshFlagOffset = 69964;
bool JigRefreshWanted();
void ClearJigRefresh();

// User-interface text textID, at most chars - 1 characters (empty when the module is absent).
std::u16string UserInterfaceText(int32_t textID, int32_t chars);

// ---- template insert ----
// Slot 3920: drags the block's outline (text 600) to a point and, after a pick, inserts the block there as
// a new host block ("Name", else "Name1" ... "Name999") with the hyperlink "PathTemplate". Circles, arcs,
// points, lines, polylines with vertices and texts that are not empty are converted, in the engine
// colour's host index when that index is exactly the colour, else as a true colour; anything else is
// left out. 1 after a pick, 0 cancelled, -1 when no name is free, the block is null or the block table
// cannot be opened for write (nothing inserted then). ignored is not read.
int32_t _impInsertTemplateDwgBlockIntoDrawing(DwgEntityBlock *block, int32_t *ignored);
// The dragged outline: the extents rectangle closed at its lower-left corner, then the base point and
// the lower-right corner (seven vertices).
std::vector<VdPolylineVertex> TemplateOutline(double minX, double minY, double maxX, double maxY, const sPoint &base);

// ---- prompt builders ----
// Clears the keyword list, loads user-interface text textID into the prompt (at most kJigPromptChars - 1
// characters) and sets the option counter to 1. 1.
int32_t StartJigPrompt(int32_t textID, int32_t *counter, std::u16string *keywords, std::u16string *prompt);
// Adds option text textID when offered: its keyword to the list (blank-separated), its text to the prompt
// ("/" before all but the first, "<" ">" round the default). The option's number (the counter, which then
// goes up), or -1 when not offered (nothing added). keywords and prompt may be null.
int32_t AddJigOption(int32_t textID, int32_t offered, int32_t isDefault, int32_t *counter, std::u16string *keywords,
                     std::u16string *prompt);
// The number of the default option: 1.
int32_t JigDefaultOptionNumber();
// The keyword of an option text into keyword (kJigKeywordChars units), returned; keyword untouched (and
// returned) when either argument is null. The first word with a capital that is not the last word; else
// the last word when it has a capital ("x&word" when it holds "(x"); else "first&first".
char16_t *MakeKeyWordFromOption(const char16_t *option, char16_t *keyword);

// ---- the general jig ----
// Applies the dragged value to a record: (context, record, point flag, point, angle flag, angle in
// radians). Its result is not read by the jig.
typedef int32_t (*GeneralJigCallback)(void *context, MelbrinCadEntity *record, int32_t pointFlag, sPoint *point,
                                      int32_t angleFlag, double angle);
// Drags entity (a program entity, open for read) with kind 1 a point, 2 an angle, 3 a heading (the angle
// from the drawing's angle base), from base when given. 1 after a pick (*picked 1, the callback applied to
// the entity's record), after an empty input (*picked 0), after a keyword with keywordOut (its number
// stored), or another status (*picked untouched); 0 cancelled; -1 for no change, "other" or a keyword
// without keywordOut (the first two said on the command line). *point (when given) receives the last
// drag point. keywords and keywordOut may be null.
int32_t StartOstrMelbrinGeneralJig(void *context, GeneralJigCallback callback, VdDbEntity *entity, int32_t kind,
                                   const char16_t *prompt, const char16_t *keywords, int32_t *keywordOut,
                                   const sPoint *base, int32_t *picked, sPoint *point);

// ---- script drive ----
// askForFile: ask for a script file (text 405; "?" or empty opens the script dialog); a file that does
// not load shows text 400 and gives -1. The dialog runs the script only when it answers 1 with ScriptRun
// (1355). The script's result (1 ran to its end), or the result that stopped it.
int32_t ScriptDrive(int32_t askForFile, PathHeader **path);
// Starts the current drawing's script and continues it: the start's result when that is not 1.
int32_t RunScript(int32_t mode, PathHeader **path, ObjectMapEntry *vehicle);
// Runs the script's lines; each path-edit line (the run answers 3 with its sub-command) goes to the path
// edit service, and the run goes on while that gives 1 and the drawing still has a script line to run.
int32_t ContinueScript(int32_t mode, PathHeader **path, ObjectMapEntry *vehicle);
