// The live entities: the per-frame update of the entity ring. Each entity is
// brought forward by the frame's time by its type: characters run their
// input or AI, their animation state table in time slices, root motion and
// collision, and pose their model; the current environment follows its
// parent; lights move and hold a device light slot; cameras move and set the
// view; emitters move and launch their particles. Sub-entities follow under
// their parent's matrix or one of its joints. The results (matrices, poses,
// light slots, the view matrix) are what rendering, collision and the AI
// read.
#pragma once

#include <cstdint>

#include "runtime_services.h"

struct win_entity;
struct win_matrix43;
struct win_xform;
struct win_shader;

// The walk position of entity_update_all; an entity leaving the top ring
// (unloaded, or attached to a parent) clears the one that names it, so the
// walk survives removals during an update.
extern win_entity* entity_update_cursor;
extern win_entity* entity_update_next;

// Clears the walk position that names `entity`, which is leaving the top
// ring: the walk goes on from the head rather than through another ring.
void entity_update_forget(const win_entity* entity);

// Entity type 6: an entity that only follows its parent (no payload; no
// file makes one).
enum { ENTITY_TYPE_FOLLOWER = 6 };

// Updates one entity and its sub-entities under `parent_matrix`; `parent` is
// NULL for a top-level entity, whose parent matrix is the identity. 1, or 0
// after an error line for a NULL argument.
int update_entity(win_entity* entity, const win_matrix43* parent_matrix, win_entity* parent);

// Launches one particle of the ring from `particle_ring_head` from the
// emitter entity `emitter`, remembered as fired by `owner` when it is a
// projectile: the first dead particle, else the first younger than the head,
// else the head. 1 launched, 0 none (no particles, no emitter).
int entity_emit_particle(win_entity* particle_ring_head, win_entity* emitter, win_entity* owner);

// What a character's newly started state does to its weapons: drawing or
// holstering (the player only), firing and reloading.
void entity_act_on_new_state(win_entity* entity);

// The walk position and the scratch of the emitters back to their start; for
// tests.
void entity_reset(void);
