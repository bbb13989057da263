// The main frame: menu, accelerators, toolbar, status bar and one client form.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/window.h"

namespace beepline::window {

// Framework command ids the frame itself carries out.
inline constexpr int kIdAppExit = 57665;
inline constexpr int kIdViewToolBar = 59392;
inline constexpr int kIdViewStatusBar = 59393;

// One menu entry: an item (command), a separator, or a popup (children).
// Captions are UTF-8, with "&x" marking the mnemonic.
struct MenuItem {
  std::string_view caption;
  int command = 0;
  std::string_view shortcut;  // shown to the right, e.g. "Ctrl+Z"
  std::span<const MenuItem> popup;
  bool separator = false;
};

struct Accelerator {
  char key;  // an upper-case letter, with Ctrl
  int command;
};

struct ToolbarSlot {
  int command;  // 0 is a gap
  int image;    // index into FrameTemplate::toolbarImages
};

struct CommandPrompt {
  int command;
  std::string_view prompt;  // UTF-8
};

struct FrameTemplate {
  std::string_view caption;  // UTF-8
  int icon = 0;
  std::span<const MenuItem> menu;
  std::span<const Accelerator> accelerators;
  std::span<const ToolbarSlot> toolbar;
  std::span<const int> toolbarImages;  // image ids, in bitmap order
  std::span<const CommandPrompt> prompts;
  std::string_view idlePrompt;    // UTF-8
  int stretchPaneMinWidth = 100;  // pane 0, pixels
  int textPaneWidth = 70;         // pane 2, pixels
  // Pane 3, a second text pane after pane 2: at most this wide, in pixels,
  // and no wider than the window leaves it; 0: the bar has none.
  int extraPaneWidth = 0;
};

// How many panes a status bar can have.
inline constexpr int kStatusPaneCount = 4;

// Something that carries out commands: the application object.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  virtual bool HandlesCommand(int id) const = 0;
  virtual void OnCommand(int id) = 0;
};

// The frame routes a command to the client form first, then to itself, then
// to the application; a command that none of them handles is shown disabled
// and does nothing. The edit menu's commands (edit_commands.h) act on the
// form's focused edit and are enabled while they can act there. Pane 0 shows the prompt of the
// highlighted menu item or held toolbar button and otherwise the idle prompt; pane 1 shows "CAP"
// while Caps Lock is on; pane 2 is a text pane for the program, and so is
// pane 3 where the template gives it a width.
class FrameWindow {
 public:
  explicit FrameWindow(const FrameTemplate& tmpl);
  virtual ~FrameWindow();
  FrameWindow(const FrameWindow&) = delete;
  FrameWindow& operator=(const FrameWindow&) = delete;

  // Creates the frame and its bars; false when OnCreate fails.
  bool Create();
  // Shut-down: destroys the client form, runs OnDestroy, drops the frame and
  // ends the main loop. Safe to call once; later calls do nothing.
  void Close();

  void SetApplication(CommandTarget* app) { m_app = app; }
  // The client form, created as a child of this frame; the frame resizes
  // itself so that the form fits exactly.
  bool CreateClient(Window& form);
  Window* Client() const { return m_client; }

  const FrameTemplate& Template() const { return m_template; }
  std::string Caption() const { return m_caption; }

  // Bars.
  void ShowToolBar(bool show);
  void ShowStatusBar(bool show);
  bool IsToolBarVisible() const { return m_toolBarVisible; }
  bool IsStatusBarVisible() const { return m_statusBarVisible; }

  // Minimised to an icon and restored, e.g. while a reserved send waits.
  // Nothing happens before Create or after Close.
  void Minimize();
  void Restore();

  // Status bar panes (CP932 text).
  std::string PaneText(int pane) const;
  void SetPaneText(int pane, std::string_view text);
  void ShowPrompt(int command);  // a menu item is highlighted or a button held
  void ShowIdlePrompt();
  void SetCapsLock(bool on);

  // Commands.
  bool IsCommandEnabled(int command) const;
  bool IsCommandChecked(int command) const;
  // Carries out an enabled command; a disabled one does nothing.
  void ExecuteCommand(int command);
  void PostCommand(int command);

  // Where the backend keeps its view of this frame.
  void* backendView = nullptr;

 protected:
  virtual bool OnCreate() { return true; }
  virtual void OnDestroy() {}
  virtual bool HandlesCommand(int id) const;
  virtual void OnCommand(int id);

 private:
  void Changed();

  const FrameTemplate& m_template;
  std::string m_caption;
  CommandTarget* m_app = nullptr;
  Window* m_client = nullptr;
  bool m_created = false;
  bool m_closed = false;
  bool m_toolBarVisible = true;
  bool m_statusBarVisible = true;
  std::string m_panes[kStatusPaneCount];
  std::string m_idle;
};

// The frame that the main loop belongs to, or null.
FrameWindow* MainFrame();
// The main frame when window is its client form, else null.
FrameWindow* HostFrame(const Window& window);

}  // namespace beepline::window
