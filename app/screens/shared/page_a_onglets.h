#pragma once

// A page of the main screen that holds several entries of its navigation group as tabs.
// When another entry of the same group is chosen while the page is shown, the main screen
// keeps the page with its state and only hands it the entry's tab.
class PageAOnglets {
public:
    virtual ~PageAOnglets();
    // Shows the tab of the group's entry `onglet`; reloads nothing.
    virtual void setOngletInitial(int onglet) = 0;
};
