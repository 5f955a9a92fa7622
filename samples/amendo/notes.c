/* notes.c - a small note viewer written on the screen kit (release before 3.05).
 * It shows the sections of a memory file in a window; F1 shows the help section,
 * PgUp and PgDn page through the notes, Esc ends the program.
 */
#include <stdio.h>
#include <string.h>
#include "twkit.h"

#define NOTE_ROWS 15
#define SHOW_TITLE(w, t) wn_puttext(w, 0, 2, 1, 2, t); \
                         wn_show(w)

static MEMFILE *notes;
static char stamp[24];

static void show_page(WINDOW *w, int first)
{
    int i;
    char *row;

    wn_clear(w);
    for (i = 0; i < NOTE_ROWS; i++) {
        row = mf_getrow(first + i, notes);
        if (row == NULL)
            break;
        wn_print(w, "%s\n", row);
    }
}

int main(int argc, char **argv)
{
    WINDOW *w;
    int key, first = 0;
    char quote = '"';

    kit_start();
    notes = mf_create(2000, 80);
    if (!mf_read(argc > 1 ? argv[1] : "notes.txt", notes)) {
        wn_print(&wn0, "Cannot read the notes (error %d)\n", kit_errno);
        kit_end();
        return 1;
    }
    mf_select("*NOTES", notes);
    w = wn_open(2, 4, NOTE_ROWS + 2, 72, wn_double, 3);
    get_date(stamp);
    SHOW_TITLE(w, stamp);
    wn0.cur_row = 24; /* status line at the bottom */
    wn_print(&wn0, "F1 help  PgUp/PgDn page  Esc end  %c%s%c", quote, "kb_get", quote);
    show_page(w, first);
    while ((key = kb_get()) != 27) {
        if (key == K_F1)
            mf_select("*HELP", notes);
        else if (key == -K_PGUP && first >= NOTE_ROWS)
            first -= NOTE_ROWS; // the old kit returned PgUp as -K_PGUP
        else if (key == K_PGDN)
            first += NOTE_ROWS;
        get_time(stamp);
        show_page(w, first);
    }
    wn_close(w);
    mf_destroy(notes);
    kit_end();
    return 0;
}
