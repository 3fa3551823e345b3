#pragma once

// The "Start Splitting" command as one procedure, shared by the window and
// the command-line program. Everything the run needs it asks its host for at
// the moment of use, so rows appended or options edited during one of the
// run's yields are seen exactly when the run next reads them.

#include "core/errortrap.h"
#include "engine/split/pagestyle.h"
#include "engine/tileformat.h"

#include <QString>
#include <QStringList>

namespace tessarine {

class SplitHost : public virtual ErrorReporter
{
public:
    // The image list: number of rows, and the text of row `position` (1-based).
    virtual int count() const = 0;
    virtual QString rowText(int position) const = 0;

    // The option fields, as the user left them.
    virtual QString rowsText() const = 0;
    virtual QString columnsText() const = 0;
    virtual QString outputFolderText() const = 0;
    virtual bool saveAsBmp() const = 0; // false: JPEG
    virtual QString qualityText() const = 0;
    // The tile format: BMP or JPEG as saveAsBmp() says, unless the host offers
    // more (tessarine-split's PNG and WebP).
    virtual TileFormat tileFormat() const
    {
        return saveAsBmp() ? TileFormat::Bmp : TileFormat::Jpeg;
    }
    // Whether the page names each tile by its file name alone, relative to the
    // page, so that the folder can be moved or published as it is; otherwise
    // by its full path, as the window does.
    virtual bool relativeReferences() const { return false; }
    // The page written beside the tiles (the window writes the table page).
    virtual PageStyle pageStyle() const { return PageStyle::Table; }
    // The html5 page's text alternative for the whole picture; empty: the
    // picture's base name.
    virtual QString altText() const { return {}; }

    // Progress display: a value from 0 to 100 and the text shown with it.
    virtual void setProgress(int value, const QString &text) = 0;
    // The busy state (the wait cursor in the window).
    virtual void setBusy(bool busy) = 0;
    // Lets pending window events run.
    virtual void processEvents() = 0;
    // A message with an OK button under the application title.
    virtual void showMessage(const QString &text) = 0;
    // Last check before any work, after the list, folder, rows and columns
    // passed theirs: false ends the command (the host has said why). The
    // window and tessarine-split check the JPEG quality here, so a bad
    // quality gives one message instead of one report per tile.
    virtual bool acceptOptions() { return true; }
};

// How a run ended: whether the checks passed (false: a check message was
// shown and nothing was written) and how many failed steps were reported.
struct SplitOutcome
{
    bool checksPassed = false;
    int failures = 0;
};

// Runs the command: the checks, then every listed image, then "Done.".
SplitOutcome runSplit(SplitHost &host);

// The file-name extensions of the pictures a run can split, in lower case
// without the dot (the decoders' own formats first, then Qt's readers').
QStringList splittablePictureExtensions();

} // namespace tessarine
