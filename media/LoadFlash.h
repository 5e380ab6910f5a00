#pragma once
// LoadFlash and ReadMediaInfo: the one road by which a movie becomes the main
// window's movie, and the recognition behind it.
//
// LoadFlash takes a user's file (open dialog, recent files, dropped files, the
// command line, a gadget's open command) or one of the program's own gadget
// movies with a query string, recognises it by its first bytes (projectors are
// extracted first, compressed movies get a small header copy), fills
// CurrentMedia and hands the movie to the window's player control. Each step
// is logged and shown through SetStatus. The window is reached through
// LoadFlashHost, so this file knows no widgets; the main window implements it.
// User-interface thread only.

#include <QString>

namespace media {

// What LoadFlash needs of the main window.
class LoadFlashHost {
public:
    virtual ~LoadFlashHost() = default;
    // Player.CloseMedia: the welcome screen showing a failure text.
    virtual void CloseMedia(const QString& errDescr) = 0;
    // tmrUpdate's enabled flag.
    virtual void setStatusTimerEnabled(bool on) = 0;
    // The check mark of mnuFullScreen.
    virtual bool fullScreenChecked() const = 0;
    // Player.ZoomFlash(100, 2): the window sized to the movie at 100 %.
    virtual void zoomToMovie() = 0;
    // The player control's LoadMovie and BGColor. Raise AppError on failure
    // (339 when the control cannot be created).
    virtual void loadMovie(int layer, const QString& url) = 0;
    virtual void setBackgroundColor(const QString& rrggbb) = 0;
    // The colour the stage shows now (six hexadecimal digits, red first).
    virtual QString backgroundColor() const = 0;
    // mnuInfo becomes available.
    virtual void enableInfo() = 0;
    // Player.SetSound(Volume, StereoPan).
    virtual void reapplySound() = 0;
    virtual void setCaption(const QString& caption) = 0;
    virtual void setCompressCaption(const QString& caption) = 0;
    virtual void setMediaTitle(const QString& title) = 0;
    // The recent-files list (which ignores gadget paths itself).
    virtual void addRecentFile(const QString& path) = 0;
    // The active skin view's OnMediaChange statement.
    virtual void mediaChanged() = 0;
};

// Splits a path at its last "?": the file path before it, the query from the
// "?" on (empty when there is none).
struct SplitPath {
    QString file;
    QString query;
};
SplitPath SplitQuery(const QString& path);

// Loads path (a movie, a projector or a gadget path with query) with title
// for the caption (the file path when empty). Success or failure shows in the
// log, the status display and the window. A failed user movie ends on the
// welcome screen with the failure text; a failed gadget movie is only logged,
// so that a missing welcome screen cannot loop.
void LoadFlash(LoadFlashHost& host, const QString& path, const QString& title);

// Recognises the file at path, extracts and decompresses as needed, reads the
// header fields and replaces CurrentMedia. Returns an empty text on success,
// otherwise the failure text. path becomes the extracted movie's path for a
// projector (empty when the extraction failed).
QString ReadMediaInfo(QString& path);

} // namespace media
