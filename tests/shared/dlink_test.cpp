/*
 * Checks the circular doubly linked list routines against six fixed nodes keyed "A" to "F". Nodes
 * builds them self-linked with an empty head handle, and order turns a ring into a string of keys
 * while checking every back link. The release and visit callbacks fail only on key "B" and count
 * their calls in file-level counters, so each test zeroes its counter before the walk it measures.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "dlink.h"
#include "test_support.h"

namespace {

// A few named nodes and a handle, with the list's order as a string.
struct Nodes {
    dlink node[6];
    char keys[6][2];
    dlink* list = nullptr;

    Nodes()
    {
        for (int i = 0; i < 6; ++i) {
            keys[i][0] = (char)('A' + i);
            keys[i][1] = '\0';
            dlink_init(&node[i]);
            node[i].dlink_key_str = keys[i];
        }
    }
    // Only 'A' to 'F' are in range: key - 'A' indexes node directly, so 'C' gives &node[2].
    dlink* operator[](char key) { return &node[key - 'A']; }
    void add(const char* keys_in_order)
    {
        // dlink_add appends at the tail, so adding "BC" after A gives the order ABC.
        for (const char* k = keys_in_order; *k; ++k)
            dlink_add(&list, (*this)[*k]);
    }
};

std::string order(const dlink* head)
{
    std::string text;
    if (!head)
        return text;
    const dlink* node = head;
    do {
        // A null key shows as "-", so a ring with an unnamed node still gives one character per
        // node.
        text += node->dlink_key_str ? node->dlink_key_str : "-";
        // The circle must be consistent in both directions.
        EXPECT_EQ(node->next_ptr->prev_ptr, node);
        node = node->next_ptr;
    } while (node != head);
    return text;
}

bool self_linked(const dlink* node)
{
    // This is the state dlink_init leaves and, as the tests check, the state of a removed or
    // released node.
    return node->next_ptr == node && node->prev_ptr == node;
}

int released = 0;
int release_node(void* node)
{
    ++released;
    // Failing on B makes one release fail, so a walk that keeps going after a failure shows as
    // released == 3.
    return static_cast<dlink*>(node)->dlink_key_str[0] != 'B';  // B fails
}

int visited = 0;
int visit_fail_on_b(void* node)
{
    ++visited;
    return static_cast<dlink*>(node)->dlink_key_str[0] != 'B';
}

}  // namespace

TEST(Dlink, AddInsertAndRemoveKeepTheCircle)
{
    Nodes n;
    EXPECT_EQ(dlink_add(&n.list, n['A']), 1);
    EXPECT_TRUE(self_linked(n['A']));
    n.add("BC");
    EXPECT_EQ(order(n.list), "ABC");
    EXPECT_EQ(dlink_insert(&n.list, n['D']), 1);
    EXPECT_EQ(order(n.list), "DABC");

    EXPECT_EQ(dlink_remove(&n.list), 1);
    EXPECT_EQ(order(n.list), "ABC");
    EXPECT_TRUE(self_linked(n['D']));

    // A node that is not the head goes through a temporary handle.
    dlink* temp = n['B'];
    dlink_remove(&temp);
    EXPECT_EQ(order(n.list), "AC");
    EXPECT_EQ(n.list, n['A']);

    dlink_remove(&n.list);
    // After A goes, C is the head and the only node; removing it empties the handle.
    dlink_remove(&n.list);
    EXPECT_EQ(n.list, nullptr);
}

TEST(Dlink, RefusalsChangeNothing)
{
    LogCapture log;
    Nodes n;
    EXPECT_EQ(dlink_add(nullptr, n['A']), 0);
    EXPECT_EQ(dlink_add(&n.list, nullptr), 0);
    // An empty list has nothing to remove, so the call is refused and the error names * list_ptr.
    EXPECT_EQ(dlink_remove(&n.list), 0);
    EXPECT_EQ(dlink_free_list(nullptr, release_node), 0);
    EXPECT_EQ(dlink_free_list_with(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "Cannot dlink_add with NULL list_ptr.",
                                "Cannot dlink_add with NULL new_ptr.",
                                "Cannot dlink_remove with NULL * list_ptr.",
                                "Cannot dlink_free_list with NULL list_ptr.",
                                "Cannot dlink_free_list_with with NULL list_ptr.",
                            }));
    EXPECT_EQ(n.list, nullptr);
}

TEST(Dlink, FindCountNthAndPos)
{
    LogCapture log;
    Nodes n;
    n.add("ABC");
    n['D']->dlink_key_str = n.keys[1];  // a second "B", further from the head
    dlink_add(&n.list, n['D']);
    n['E']->dlink_key_str = nullptr;
    dlink_add(&n.list, n['E']);

    EXPECT_EQ(dlink_count(n.list), 5u);
    EXPECT_EQ(dlink_count(nullptr), 0u);
    // The match nearest the head wins: B at position 1, not D, which also carries "B" at position
    // 3.
    EXPECT_EQ(dlink_find(n.list, "B"), n['B']);
    EXPECT_EQ(dlink_find(n.list, "Z"), nullptr);
    EXPECT_EQ(dlink_find(nullptr, "A"), nullptr);
    // The ring is A B C D E with keys A B C B and null; one step back from A is E, and 6 wraps to
    // 1 step, B.
    EXPECT_EQ(dlink_get_nth(n['A'], -1), n['E']);
    EXPECT_EQ(dlink_get_nth(n['A'], 6), n['B']);
    EXPECT_EQ(dlink_get_nth(n['A'], 0), n['A']);
    // Positions from data may be huge: they land where n mod 5 steps do, at
    // once instead of after two billion steps.
    EXPECT_EQ(dlink_get_nth(n['A'], INT_MAX), n['C']);  // INT_MAX % 5 == 2
    EXPECT_EQ(dlink_get_nth(n['B'], INT_MIN), n['D']);  // INT_MIN % 5 == -3
    // 13 mod 5 is 3 steps forward, to D; -13 mod 5 is -3, back from A through E and D to C.
    EXPECT_EQ(dlink_get_nth(n['A'], 13), n['D']);
    EXPECT_EQ(dlink_get_nth(n['A'], -13), n['C']);
    EXPECT_EQ(dlink_pos(n.list, n['C']), 2);
    EXPECT_EQ(dlink_pos(n.list, n['F']), -1);
    EXPECT_TRUE(log.errors().empty());
}

TEST(Dlink, ForEachStopsOrContinues)
{
    Nodes n;
    n.add("ABC");
    visited = 0;
    // The last argument decides whether a failed visit stops the walk: 0 stops at B after 2
    // visits, 1 visits all 3. Either way the result is 0.
    EXPECT_EQ(for_each_dlink(n.list, visit_fail_on_b, 0), 0);
    EXPECT_EQ(visited, 2);
    visited = 0;
    EXPECT_EQ(for_each_dlink(n.list, visit_fail_on_b, 1), 0);
    EXPECT_EQ(visited, 3);
}

TEST(Dlink, FreeListReleasesEveryNodeEvenAfterAFailure)
{
    Nodes n;
    n.add("ABC");
    released = 0;
    // B's release fails, so the result is 0, yet all three nodes are released and left
    // self-linked.
    EXPECT_EQ(dlink_free_list(n.list, release_node), 0);
    EXPECT_EQ(released, 3);
    for (char k : std::string("ABC"))
        EXPECT_TRUE(self_linked(n[k]));

    // The same walk with a context handed to every release.
    n.list = nullptr;
    n.add("ABC");
    int calls = 0;
    auto count_release = [](void* node, void* context) {
        ++*(int*)context;
        return release_node(node);
    };
    EXPECT_EQ(dlink_free_list_with(n.list, count_release, &calls), 0);
    EXPECT_EQ(calls, 3);

    // A node whose ring is broken (no next) is released alone, with a warning.
    LogCapture log;
    calls = 0;
    n['D']->next_ptr = nullptr;
    // D is in no list, and with its next null only D is released; its release succeeds, so the
    // result is 1.
    EXPECT_EQ(dlink_free_list_with(n['D'], count_release, &calls), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.warnings(), std::vector<std::string>{"Improperly terminating list."});
}

TEST(Dlink, BubbleSortIsStableAndReportsMoves)
{
    struct Case {
        const char* keys;  // node keys in list order (letters may repeat)
        const char* sorted;
        // A flag, not a count: "EDCBA" needs many swaps yet reports 1.
        int moved;
    } cases[] = {
        {"CAB", "ABC", 1}, {"ABC", "ABC", 0}, {"BA", "AB", 1}, {"EDCBA", "ABCDE", 1}, {"A", "A", 0},
    };
    for (const Case& c : cases) {
        Nodes n;
        for (const char* k = c.keys; *k; ++k)
            dlink_add(&n.list, n[*k]);
        dlink* head_before = n.list;
        EXPECT_EQ(dlink_bubble_sort(&n.list, dlink_less_than), c.moved) << c.keys;
        EXPECT_EQ(order(n.list), c.sorted) << c.keys;
        if (!c.moved) {
            EXPECT_EQ(n.list, head_before) << c.keys;
        }
    }

    // Equal keys keep their order: two "B" nodes, identified by address.
    Nodes n;
    n['D']->dlink_key_str = n.keys[1];
    n.add("DCB");  // keys B(D), C, B
    dlink_bubble_sort(&n.list, dlink_less_than);
    // Keys B, C, B sort to B, B, C, and D's "B" stays first because it was first before.
    EXPECT_EQ(n.list, n['D']);
    EXPECT_EQ(n.list->next_ptr, n['B']);
}

TEST(Dlink, LessThanRefusesMissingKeysInOrder)
{
    LogCapture log;
    Nodes n;
    n['B']->dlink_key_str = nullptr;
    // A missing second key gives 0 and an error, not an order.
    EXPECT_EQ(dlink_less_than(n['A'], n['B']), 0);
    EXPECT_EQ(dlink_less_than(n['A'], n['C']), 1);
    EXPECT_EQ(dlink_less_than(n['C'], n['A']), 0);
    EXPECT_EQ(log.errors(), std::vector<std::string>{
                                "Cannot dlink_less_than with NULL second_ptr->dlink_key_str."});
}

TEST(Dlink, CombineListsKeepsTheFirstHead)
{
    Nodes n;
    n.add("AB");
    dlink* second = nullptr;
    dlink_add(&second, n['C']);
    dlink_add(&second, n['D']);
    EXPECT_EQ(dlink_combine_lists(&n.list, second), 1);
    EXPECT_EQ(order(n.list), "ABCD");

    Nodes m;
    dlink* other = nullptr;
    dlink_add(&other, m['C']);
    dlink_add(&other, m['D']);
    // Into an empty handle the second list is taken whole, so C becomes the head.
    EXPECT_EQ(dlink_combine_lists(&m.list, other), 1);
    EXPECT_EQ(order(m.list), "CD");
}
