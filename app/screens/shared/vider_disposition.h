#pragma once

class QLayout;

// Empties `disposition` before it is filled again: each widget leaves the screen at once
// (hidden, without parent) and is deleted once its pending events are done, so that a click
// being handled by one of them can finish; nested layouts and spacers go too.
void viderDisposition(QLayout* disposition);
