#pragma once
// FlashControl: the Flash player control as a Qt widget.
//
// It owns one movie runtime (rt::Player), ticks it at the movie's frame rate
// from a precise timer, renders each frame into a pixel buffer that a QImage
// wraps without copying, and paints that image. The stage is placed in the
// widget by ScaleMode (show all, no border, exact fit). Its public members are
// the ones the program drives (Play ... FlashVersion, FSCommand,
// OnReadyStateChange), named as the program knows them, and each one goes
// straight to the runtime: the control is the only keeper of playback state.
// The main window holds one for its whole life; the About and thumbnail
// windows have their own. User-interface thread only.
//
// A control whose runtime could not be created raises AppError 339 ("a
// component cannot be created") from LoadMovie, which the loader reports as a
// Flash problem.

#include "platform/widgets/StageView.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace audio {
class AudioSink;
}
namespace rt {
class Player;
}

namespace platform {

class FlashControl : public QWidget {
public:
    // runtimeAvailable false builds a control whose runtime could not be
    // created (what a failed component creation looks like to the program).
    explicit FlashControl(QWidget* parent = nullptr, bool runtimeAvailable = true);
    ~FlashControl() override;

    // Whether the movie runtime exists.
    bool isCreated() const;

    // Playback.
    void Play();    // start or resume
    void Stop();    // halt at the current frame
    void Rewind();  // back to the first frame, halted
    void Forward(); // one frame on
    void Back();    // one frame back
    void GotoFrame(int frame); // counted from 0

    // Loads a file path with an optional "?query" into a layer: 0 replaces the
    // movie, higher layers lie over it; "| no |" empties layer 0. Raises
    // AppError 339 without a runtime and AppError 75 with the runtime's reason
    // when the movie cannot be read.
    void LoadMovie(int layer, const QString& url);
    // Sets a variable or property ("_alpha") of the root timeline.
    void SetVariable(const QString& name, const QString& value);

    bool Playing() const;
    void setPlaying(bool playing);
    bool Loop() const;
    void setLoop(bool loop);
    int FrameNum() const;    // from 0; -1 without a movie
    int TotalFrames() const; // 0 without a movie
    // The numbered quality: 0 Low, 1 High, 2 AutoLow, 3 AutoHigh, and
    // kQualityMedium for "Medium", which has no number of its own.
    static constexpr int kQualityMedium = 4;
    int Quality() const;
    void setQuality(int quality);
    QString Quality2() const; // "High", "Medium", "Low", "AutoHigh", "AutoLow"
    // Texts other than those five (in any letter case) are refused and the
    // quality stays.
    void setQuality2(const QString& quality);
    int ScaleMode() const;   // 0 show all, 1 no border, 2 exact fit
    void setScaleMode(int mode);
    QString BGColor() const; // six hexadecimal digits, red first
    void setBGColor(const QString& rrggbb);
    int FlashVersion() const;

    // Settings of the hosted player that the program fixes at creation.
    QString WMode = QStringLiteral("Window");
    bool Menu = true; // the control's own context menu
    QString AllowScriptAccess = QStringLiteral("always");
    bool DeviceFont = false;
    bool EmbedMovie = false;

    // The host's text slot for every control (a drag keeps Playing here).
    QString Tag;

    // Events: a movie's fscommand(command, args), and the ready state (4 when
    // a movie is completely loaded).
    std::function<void(const QString& command, const QString& args)> FSCommand;
    std::function<void(int state)> OnReadyStateChange;

    // Sound. The control starts with the silent sink; the program gives the
    // main window's control the sound device before the first movie.
    void setAudioSink(std::unique_ptr<audio::AudioSink> sink);
    // The volume (0 to 100) and balance (-100 left to 100 right) of
    // everything the movie plays.
    void setSoundVolumePan(int volume, int pan);

    // Whether movie scripts run (the build has the ActionScript machine).
    static bool runsScripts();

    // The runtime, for the few callers that drive it directly (thumbnails);
    // nullptr when it could not be created.
    rt::Player* runtime() const;
    // Advances the movie by ms milliseconds and repaints, as the frame timer
    // does (tests drive the control with it).
    void advance(double ms);
    // The last rendered frame (wraps the render buffer; valid until the next frame).
    const QImage& frameImage() const { return m_image; }
    // Where the stage lies in the widget now.
    StageMapping stageMapping() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The pointer and the keyboard go to the movie, in stage coordinates.
    // The right button is left to the window (its popup menu).
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    struct Engine;
    void renderFrame();
    void retime();
    void pointerAt(const QPointF& widgetPixels);
    void prepareScripts(const QString& url);

    std::unique_ptr<Engine> m_engine;
    QImage m_image;
};

} // namespace platform
