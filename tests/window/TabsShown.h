#pragma once

// Whether every tab of a notebook is shown whole, none of them hidden behind
// the scroll arrows (or the up-down control) that a row too narrow for its
// tabs gets.

class wxNotebook;

bool EveryTabShown(wxNotebook* notebook);
