// The form-and-control runtime the program's windows are written in: forms and standard
// controls that are windows of the desktop (so automation and the support library find and
// read them), their properties registered by name (so forms are declared as data and read or
// set by name) and their events as callback members, modal and modeless showing, keys in
// forms, menus, the file system's list controls, and the runtime's services.
//
//   application.h       the program: application window, message loop, end of session,
//                       MsgBox, DoEvents, SendKeys, AppActivate, clipboard, Screen
//   form.h              forms: Load, Show (modal or not), Hide, QueryUnload/Unload, keys
//   control.h           what every control has; geometry in twips (15 a pixel)
//   controls.h          labels, panels, buttons, text, check and option boxes, frames, lists,
//                       combos, picture boxes, timers; text boxes' DDE links
//   file_lists.h        file, directory and drive list boxes
//   menus.h             menu items and their keys
//   common_dialog.h     the common dialog control: the Open and Print dialogs
//   printer.h           the Printer object: pages of text on the default printer
//   form_description.h  a form declared as data
//   property_table.h    properties by name, their text forms, the runtime's error numbers
//   message_box.h       the message-box interface (desktop_message_boxes.h on the desktop)
//
// Decisions kept across the component:
// - The window record follows the properties: caption (or text), enabled, visible and the
//   rectangle in pixels are set on the desktop whenever the program sets them while the form is
//   loaded. Values the desktop has no field for (Tag, Value, list items, SelStart, the open
//   menu) live in the process; a list's and a combo's window text is its selected entry.
// - Errors are results, never exceptions: 380 for a value out of range (nothing changes),
//   5 for a call that cannot be made now, 13 for text that is no number or truth value,
//   364 for any use of a control after its form was unloaded, 382/383 for properties that
//   cannot be set at run time or at all, 381 for a list index out of range, 438 for a name that
//   is no property of the control.
// - Events fire only while the form is loaded; setting a property to the value it has fires no
//   Change or Click.
// - One thread: everything runs on the thread that made the Application.
#pragma once

#include "platform/forms/application.h"
#include "platform/forms/common_dialog.h"
#include "platform/forms/controls.h"
#include "platform/forms/file_lists.h"
#include "platform/forms/form.h"
#include "platform/forms/form_description.h"
#include "platform/forms/menus.h"
#include "platform/forms/message_box.h"
#include "platform/forms/printer.h"
