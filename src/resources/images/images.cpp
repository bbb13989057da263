/*
 * Ties the compiled-in XPM pictures to their ids and hands them to the window layer. The picture
 * files are included inside the unnamed namespace, so their arrays stay private to this source
 * file and are reached through kImages. After RegisterImages has run, templates name a picture by
 * its id alone. A new picture needs an id in images.h, an include and a row in the table.
 */
#include "resources/images/images.h"

#include "platform/window/images.h"

namespace beepline::res {
namespace {

// The pictures are XPM files: C arrays of rows, one character per pixel, in
// the sixteen colours of a VGA screen plus None for the transparent parts.
#include "resources/images/closed_book.xpm"
#include "resources/images/main_icon.xpm"
#include "resources/images/notes.xpm"
#include "resources/images/open_book.xpm"
#include "resources/images/pager_beep1.xpm"
#include "resources/images/pager_beep2.xpm"
#include "resources/images/pager_beep3.xpm"
#include "resources/images/pager_silent.xpm"
#include "resources/images/tool_about.xpm"
#include "resources/images/tool_exit.xpm"
#include "resources/images/tool_modem.xpm"
#include "resources/images/tool_open_log.xpm"
#include "resources/images/tool_options.xpm"
#include "resources/images/tool_pager.xpm"
#include "resources/images/tool_phone_book.xpm"
#include "resources/images/tool_user.xpm"
#include "resources/images/user_messages.xpm"
#include "resources/images/watch.xpm"

struct Entry {
  int id;
  window::Xpm xpm;
};

// Ids must be unique within this table, but not against control ids: kImageWatch is 131, and so is
// the about box's first icon control.
constexpr Entry kImages[] = {
    {kImageMainIcon, main_icon_xpm},
    {kImagePagerSilent, pager_silent_xpm},
    {kImagePagerBeep1, pager_beep1_xpm},
    {kImagePagerBeep2, pager_beep2_xpm},
    {kImagePagerBeep3, pager_beep3_xpm},
    {kImageToolOpenLog, tool_open_log_xpm},
    {kImageToolModem, tool_modem_xpm},
    {kImageToolPhoneBook, tool_phone_book_xpm},
    {kImageToolPager, tool_pager_xpm},
    {kImageToolUser, tool_user_xpm},
    {kImageToolOptions, tool_options_xpm},
    {kImageToolExit, tool_exit_xpm},
    {kImageToolAbout, tool_about_xpm},
    {kImageUserMessages, user_messages_xpm},
    {kImageNotes, notes_xpm},
    {kImageOpenBook, open_book_xpm},
    {kImageClosedBook, closed_book_xpm},
    {kImageWatch, watch_xpm},
};

}  // namespace

// Walks the constant table, so a repeated call passes the same pairs of id and picture again.
void RegisterImages() {
  for (const Entry& image : kImages) {
    window::RegisterImage(image.id, image.xpm);
  }
}

}  // namespace beepline::res
