// The program's pictures by id: the main icon, the about box's ringing pager,
// the toolbar images and the dialogs' icons.
#pragma once

namespace beepline::res {

// The main frame's icon shares id 2 with its menu, accelerators and title.
inline constexpr int kImageMainIcon = 2;  // a pager with two beep marks

// The about box's animation, one frame every half second.
inline constexpr int kImagePagerSilent = 901;  // no marks
inline constexpr int kImagePagerBeep1 = 902;   // one beep mark and "Pi"
inline constexpr int kImagePagerBeep2 = 903;   // two marks, shaking
inline constexpr int kImagePagerBeep3 = 904;   // three marks, shaking

// Toolbar images, 16 x 15, in the order of the toolbar bitmap.
inline constexpr int kImageToolOpenLog = 1001;    // an opening folder
inline constexpr int kImageToolModem = 1002;      // a telephone handset
inline constexpr int kImageToolPhoneBook = 1003;  // a ring-bound notebook
inline constexpr int kImageToolPager = 1004;      // a pager
inline constexpr int kImageToolUser = 1005;       // a person
inline constexpr int kImageToolOptions = 1006;    // a window with a mouse pointer
inline constexpr int kImageToolExit = 1007;       // the word EXIT
inline constexpr int kImageToolAbout = 1008;      // a question mark

// Dialog icons, 32 x 32.
inline constexpr int kImageUserMessages = 127;  // user-defined messages: a pencil on the pager
inline constexpr int kImageNotes = 122;         // saved messages: a sheet of written notes
inline constexpr int kImageOpenBook = 119;      // phone book picker, first frame
inline constexpr int kImageClosedBook = 123;    // phone book picker, second frame
inline constexpr int kImageWatch = 131;         // reserved sending: a wristwatch

// Puts every picture above into the window layer's image registry. Call once
// at start-up, before the first window is built; calling it again is harmless.
void RegisterImages();

}  // namespace beepline::res
