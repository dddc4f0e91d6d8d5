/*
 * Lays out the controls the two account dialogs share and moves their card. hideCard parks it
 * above the edge; after that a timer handler calls slideCard on each tick and places the riders
 * from the bottom edge it returns.
 */
#include "AccountCard.h"

#include <algorithm>
#include <utility>

namespace forms {

void designCard(ui::Image& background, int backgroundLeft, int backgroundHeight, ui::Image& card,
                ui::Text cardPicture) {
  background.setBounds(backgroundLeft, 1, 587, backgroundHeight);
  background.setPicture("images/login-bg.jpg");
  background.setStretch(true);
  card.setBounds(97, 1, 356, 531);
  card.setPicture(std::move(cardPicture));
  card.setCenter(true);
}

void designCardEdit(ui::Edit& edit, int left, int top, int width, const char* prompt,
                    bool password) {
  edit.setBounds(left, top, width, 28);
  edit.setBorder(false);
  edit.setAlignment(ui::Alignment::Center);
  edit.setFont({.family = "宋体", .px = 19});
  edit.setColor(ui::clSilver);
  edit.setPrompt(prompt);
  edit.setPassword(password);
}

void designCardLabel(ui::Label& label, int left, int top, int width, ui::Text caption) {
  label.setBounds(left, top, width, 33);
  label.setCaption(std::move(caption));
  label.setAlignment(ui::Alignment::Center);
  label.setAutoSize(false);
  label.setFont({.family = "宋体", .px = 27});
  label.setHandCursor(true);
}

void hideCard(ui::Image& card, std::initializer_list<ui::Component*> riders) {
  // The height must already be set, as designCard does, or the card would start in the wrong
  // place.
  card.setTop(-card.height());
  for (ui::Component* rider : riders) rider->setTop(-9999);
}

int slideCard(ui::Image& card, ui::Timer& timer) {
  // From -531 the card reaches -11 after 13 ticks and 0 on the 14th; the 15th finds it there and
  // stops the timer.
  if (card.top() < 0) {
    card.setTop(std::min(card.top() + 40, 0));
  } else {
    timer.setEnabled(false);
  }
  return card.top() + card.height();
}

}  // namespace forms
