// The clipboard that cut, copy and paste of the edits use.
#pragma once

#include <string>
#include <string_view>

namespace beepline::window {

// Text on the clipboard, as CP932 bytes. The Qt backend installs the
// desktop's clipboard; the headless backend installs a MemoryClipboard of its
// own, which tests fill and read.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The text on the clipboard; empty when it holds none.
  virtual std::string Text() const = 0;
  virtual void SetText(std::string_view cp932) = 0;
  virtual bool HasText() const { return !Text().empty(); }
};

// A clipboard inside the process.
class MemoryClipboard : public Clipboard {
 public:
  std::string Text() const override { return m_text; }
  void SetText(std::string_view cp932) override { m_text = cp932; }

 private:
  std::string m_text;
};

// Installs clipboard; null goes back to the layer's own MemoryClipboard.
void SetClipboard(Clipboard* clipboard);
Clipboard& CurrentClipboard();

}  // namespace beepline::window
