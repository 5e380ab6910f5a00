#pragma once
// The system clipboard as the runtime sees it: plain UTF-8 text. The host
// (the Qt control wires it to QClipboard) hands one to the Player; without one
// the Player keeps a clipboard of its own, so copy and paste still work inside
// the movie. Called on the Player's thread, only while a focused text field
// handles Ctrl+C, Ctrl+X or Ctrl+V; must not call back into the Player.

#include <string>

namespace rt {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The text on the clipboard; "" when it holds none.
    virtual std::string text() const = 0;
    virtual void setText(const std::string& utf8) = 0;
};

// A clipboard in memory: the Player's own, and the tests'.
class MemoryClipboard : public Clipboard {
public:
    std::string text() const override { return m_text; }
    void setText(const std::string& utf8) override { m_text = utf8; }

private:
    std::string m_text;
};

} // namespace rt
