// What the sign-in and registration dialogs share: the card picture that slides down from
// above the dialog's top edge carrying the entry fields, and their look.
#pragma once

#include "ui/controls/Edit.h"
#include "ui/controls/Image.h"
#include "ui/controls/Label.h"
#include "ui/controls/Timer.h"

#include <initializer_list>

namespace forms {

// The notice of both dialogs when the server refuses to take on more sign-ins or registrations.
inline constexpr const char* kTooFrequent = "操作过于频繁，请稍后再试";

// The woven background stretched over the dialog and the card picture centred in its image.
void designCard(ui::Image& background, int backgroundLeft, int backgroundHeight, ui::Image& card,
                ui::Text cardPicture);
// An entry field: borderless, centred text, 19-pixel font on silver.
void designCardEdit(ui::Edit& edit, int left, int top, int width, const char* prompt,
                    bool password);
// The action label: centred, fixed size, 27-pixel font, hand cursor.
void designCardLabel(ui::Label& label, int left, int top, int width, ui::Text caption);

// Puts the card just above the dialog's top edge and its riders out of sight.
void hideCard(ui::Image& card, std::initializer_list<ui::Component*> riders);
// One tick of the slide-in: the card moves down 40 pixels, never below 0; once there, the
// timer stops. Returns where the card's bottom now is, for the riders.
int slideCard(ui::Image& card, ui::Timer& timer);

}  // namespace forms
