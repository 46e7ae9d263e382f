/*
 * Checks a win_ast animation table's counts and indexes, and keeps one ring of tables whose
 * sound_fx_array slots point at sound containers, so that a sound can be cleared from every table
 * that holds it. The check first tests each owned array's count against its pointer, then walks
 * every state for its entry-list count, its state indexes, its mow_anim_index and each entry's
 * target_anim_index. Tables join the ring through their embedded sound_holder node in
 * win_ast_hold_sounds and leave it in win_ast_release. A NULL next_ptr in that node marks a table
 * outside the ring.
 */
#include "win_ast.h"

#include <cstddef>

#include "debug.h"
#include "dlink.h"

namespace {

// The tables whose sound slots hold sounds: a ring of their sound_holder
// nodes, NULL when empty.
dlink* sound_holders = nullptr;

// The table whose register node `node` is.
win_ast* holder_table(dlink* node)
{
    // Steps back from the embedded sound_holder member to the start of its win_ast, so only a node
    // that lives inside a win_ast may be passed here; every node in sound_holders is one.
    return (win_ast*)((char*)node - offsetof(win_ast, sound_holder));
}

const char* table_name(const win_ast* table)
{
    // Gives a printable name for log messages, so a table without a name still formats.
    return table->win_ast_name ? table->win_ast_name : "(null)";
}

// The entries of an owned array: its count while the pointer is set, else
// none (a count means nothing without its array).
int32_t entries(int32_t array_size, const void* array)
{
    return array ? array_size : 0;
}

// The state of a count that the table itself holds.
constexpr int32_t TABLE_ITSELF = -1;

// Whether a stored count goes with what it counts: none without its array
// or list, which those who use the table walk by count. Logged when not;
// `state` as in index_fits, or TABLE_ITSELF.
bool count_fits(const win_ast* table, int32_t state, const char* count_word, int32_t count,
                const void* array)
{
    // A set array passes whatever its count, and a NULL array passes only with count 0; e.g. count
    // 3 with no array fails and is logged.
    if (array || count == 0)
        return true;
    if (state == TABLE_ITSELF)
        LOG_ERROR("Bad %s = %ld without its items in win_ast %s\n", count_word, (long)count,
                  table_name(table));
    else
        LOG_ERROR("Bad %s = %ld without its items in state %ld of win_ast %s\n", count_word,
                  (long)count, (long)state, table_name(table));
    return false;
}

// Whether `idx` is -1 or indexes one of `count` entries; logged when not.
// `state` is the state that holds the index.
bool index_fits(const win_ast* table, int32_t state, const char* idx_word, int32_t idx,
                const char* array_word, int32_t count)
{
    // Accepts -1 as no index: with count 3 the values -1, 0, 1 and 2 pass and 3 or -2 fail; with
    // no array (count 0) only -1 passes.
    if (idx >= -1 && idx < count)
        return true;
    LOG_ERROR("Bad %s = %ld in state %ld of win_ast %s with %s_size = %ld\n", idx_word, (long)idx,
              (long)state, table_name(table), array_word, (long)count);
    return false;
}

// Checks an index into this table's own states array, naming that array in the log.
bool state_fits(const win_ast* table, int32_t state, const char* idx_word, int32_t idx,
                int32_t states)
{
    return index_fits(table, state, idx_word, idx, "win_anim_table_base_array", states);
}

}  // namespace

// Returns 1 when every count and index below fits, and 0 at the first that does not, after logging
// it; the table is not changed.
int win_ast_check_indexes(const void* win_ast_ptr)
{
    const win_ast* table = (const win_ast*)win_ast_ptr;
    REFUSE_NULL(table, "win_ast_check_indexes", "win_ast_ptr", 0);
    // Counts go through entries, so an index into an absent array may only be -1.
    const int32_t states = entries(table->win_anim_table_base_array_size,
                                   table->win_anim_table_base_array);
    const int32_t animations = entries(table->mow_anim_filename_array_size,
                                       table->mow_anim_filename_array);
    // The table's own counts come first, since the loop below walks the arrays by them.
    if (!count_fits(table, TABLE_ITSELF, "mow_anim_filename_array_size",
                    table->mow_anim_filename_array_size, table->mow_anim_filename_array) ||
        !count_fits(table, TABLE_ITSELF, "win_anim_table_base_array_size",
                    table->win_anim_table_base_array_size, table->win_anim_table_base_array) ||
        !count_fits(table, TABLE_ITSELF, "win_anim_state_filename_array_size",
                    table->win_anim_state_filename_array_size,
                    table->win_anim_state_filename_array) ||
        !count_fits(table, TABLE_ITSELF, "sound_fx_filename_array_size",
                    table->sound_fx_filename_array_size, table->sound_fx_filename_array) ||
        !count_fits(table, TABLE_ITSELF, "win_joint_table_list_size",
                    table->win_joint_table_list_size, table->win_joint_table_list))
        return 0;
    for (int32_t s = 0; s < states; ++s) {
        const win_anim_table_base* state = &table->win_anim_table_base_array[s];
        if (!count_fits(table, s, "win_anim_table_entry_list_size",
                        state->win_anim_table_entry_list_size, state->win_anim_table_entry_list) ||
            !state_fits(table, s, "anim_index", state->anim_index, states) ||
            !state_fits(table, s, "next_anim_index", state->next_anim_index, states) ||
            !state_fits(table, s, "block_to_anim_index", state->block_to_anim_index, states) ||
            !index_fits(table, s, "mow_anim_index", state->mow_anim_index,
                        "mow_anim_filename_array", animations))
            return 0;
        // Walks the state's entry ring from its head; the loop ends only when dlink_ring_step
        // gives NULL, and a NULL head is not entered.
        const win_anim_table_entry* head = state->win_anim_table_entry_list;
        for (const win_anim_table_entry* entry = head; entry;
             entry = dlink_ring_step(head, entry->next_ptr))
            if (!state_fits(table, s, "target_anim_index", entry->target_anim_index, states))
                return 0;
    }
    return 1;
}

// Takes the table out of the sound ring if it is in it; a second call finds next_ptr NULL and does
// nothing.
void win_ast_release(void* win_ast_ptr)
{
    dlink* node = &((win_ast*)win_ast_ptr)->sound_holder;
    if (!node->next_ptr)
        return;
    // When the table is the ring's head, removal goes through sound_holders itself so the head
    // moves off it; any other node goes through a local handle so the shared head is left alone.
    if (sound_holders == node) {
        dlink_remove(&sound_holders);
    } else {
        dlink* handle = node;
        dlink_remove(&handle);
    }
    // Clearing the links makes next_ptr NULL again, which is how this function and
    // win_ast_hold_sounds tell a table outside the ring.
    node->prev_ptr = nullptr;
    node->next_ptr = nullptr;
}

// Puts the table in the ring once: a table already there gives 1 without being added again,
// otherwise dlink_add's result comes back.
int win_ast_hold_sounds(win_ast* win_ast_ptr)
{
    REFUSE_NULL(win_ast_ptr, "win_ast_hold_sounds", "win_ast_ptr", 0);
    if (win_ast_ptr->sound_holder.next_ptr)
        return 1;
    return dlink_add(&sound_holders, &win_ast_ptr->sound_holder);
}

// Sets to NULL each sound_fx_array slot, in every table of the ring, that points at `sound`; an
// empty ring or a NULL sound does nothing.
void win_ast_forget_sound(const win_sound_container* sound)
{
    dlink* node = sound_holders;
    if (!node || !sound)
        return;
    // Starts at the head and stops when the walk comes round to it again, so each table is seen
    // once.
    do {
        win_ast* table = holder_table(node);
        for (int32_t i = 0; i < entries(table->sound_fx_array_size, table->sound_fx_array); ++i)
            if (table->sound_fx_array[i] == sound)
                table->sound_fx_array[i] = nullptr;
        node = node->next_ptr;
    } while (node != sound_holders);
}

// Empties the ring one head at a time; it ends only because each release through sound_holders
// moves the head on or clears it.
void win_ast_reset(void)
{
    while (sound_holders)
        win_ast_release(holder_table(sound_holders));
}

// Gives the state at current_anim_index, or NULL when there is no states array or the index is
// outside it, e.g. -1 or win_anim_table_base_array_size itself.
win_anim_table_base* win_ast_current_state(const win_ast* win_ast_ptr)
{
    INVARIANT(win_ast_ptr != nullptr);
    const int32_t index = win_ast_ptr->current_anim_index;
    if (!win_ast_ptr->win_anim_table_base_array || index < 0 ||
        index >= win_ast_ptr->win_anim_table_base_array_size)
        return nullptr;
    return &win_ast_ptr->win_anim_table_base_array[index];
}
