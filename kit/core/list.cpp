// Kit lists: circular doubly linked rings with a head node.
#include "kit/core/list.h"

#include <cstddef>

#include "kit/core/memory.h"

namespace {

// The payload follows the node header, aligned for any type.
constexpr std::size_t HEADER = (sizeof(KitNode) + alignof(std::max_align_t) - 1) /
                               alignof(std::max_align_t) * alignof(std::max_align_t);

} // namespace

// The head has no payload and is linked to itself, so inserting into or removing from an empty
// ring needs no special case.
KitNode* kl_new() {
    auto* head = static_cast<KitNode*>(mem_get(sizeof(KitNode)));
    if (!head) return nullptr;
    head->next = head;
    head->prev = head;
    head->data = nullptr;
    return head;
}

// Passing the head as `before` appends, because the head's prev is the last node; passing
// head->next puts the new node first.
KitNode* kl_insert(KitNode* before, std::size_t payload_size) {
    if (!before) return nullptr;
    auto* raw = static_cast<unsigned char*>(mem_get(HEADER + payload_size));
    if (!raw) return nullptr;
    auto* node = reinterpret_cast<KitNode*>(raw);
    node->data = raw + HEADER;
    node->next = before;
    node->prev = before->prev;
    // before->prev must still name the old neighbour here; after the next line it would name the
    // new node, which would then point at itself.
    before->prev->next = node;
    before->prev = node;
    return node;
}

KitNode* kl_nth(KitNode* head, int n) {
    if (!head || n < 0) return nullptr;
    KitNode* node = head->next;
    // The head ends the walk, so an index past the end does not wrap round: in a list of two
    // nodes, n = 2 stops at the head and gives null.
    for (; node != head && n > 0; --n)
        node = node->next;
    return node == head ? nullptr : node;
}

// Expects a node from kl_insert, not a head; header and payload are one block, so `data` is gone
// with it.
void kl_remove(KitNode* node) {
    if (!node) return;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    mem_free(node);
}

void kl_free(KitNode* head) {
    if (!head) return;
    while (head->next != head)
        kl_remove(head->next);
    mem_free(head);
}

int kl_count(const KitNode* head) {
    if (!head) return 0;
    int n = 0;
    for (const KitNode* node = head->next; node != head; node = node->next)
        ++n;
    return n;
}
