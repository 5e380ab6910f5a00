#pragma once
// FlashControl: the Flash player control as a Qt widget.
//
// It owns one movie runtime, ticks it at the movie's frame rate, presents the
// rendered stage through a QImage that wraps the render buffer, passes mouse
// and keys in and scales the stage to the widget by ScaleMode. Its public
// members are the ones the program drives (Play ... FlashVersion, FSCommand,
// OnReadyStateChange), named as the program knows them. The main window
// holds one for its whole life; the About and thumbnail windows have their
// own. User-interface thread only.
//
// A control whose runtime cannot be created raises AppError 339 ("a component
// cannot be created") from every member that needs the movie, which the
// loader reports as a Flash problem.

#include <QString>
#include <QWidget>

#include <functional>

namespace platform {

class FlashControl : public QWidget {
public:
    explicit FlashControl(QWidget* parent = nullptr);
    ~FlashControl() override;

    // Whether the movie runtime exists.
    bool isCreated() const;

    // Playback.
    void Play();    // start or resume
    void Stop();    // halt at the current frame
    void Rewind();  // back to the first frame
    void Forward(); // one frame on
    void Back();    // one frame back
    void GotoFrame(int frame); // counted from 0

    // Loads a file path with an optional "?query" into a layer: 0 replaces the
    // movie, higher layers lie over it; "| no |" empties layer 0. Raises
    // AppError when the movie cannot be loaded.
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

private:
    struct State;
    State* m_state;
};

} // namespace platform
