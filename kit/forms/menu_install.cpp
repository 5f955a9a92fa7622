// Installing lists, choice lists, scroll regions and menus into the form engine.
#include "kit/forms/choice.h"
#include "kit/forms/list.h"
#include "kit/forms/list_keys.h"
#include "kit/forms/menu.h"
#include "kit/forms/region.h"

void forms_menus_install() {
    ls_install();
    mn_install();
    sr_install();
    fm_list_release = ls_free;
    fm_choice_run = ch_run;
    fm_before_key = mn_before_key;
}
