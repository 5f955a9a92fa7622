// Kit lists: circular doubly linked rings with a head node; each node's payload follows its
// header in the same allocation (from mem_get).
#pragma once

#include <cstddef>

struct KitNode {
    KitNode* next;
    KitNode* prev;
    void* data; // points at the payload right behind the node
};
KitNode* kl_new(); // head node pointing at itself, or null
KitNode* kl_insert(KitNode* before, std::size_t payload_size); // new node linked before `before`
KitNode* kl_nth(KitNode* head, int n); // n-th node (0 = first), null if none
void kl_remove(KitNode* node);         // unlinks and frees
void kl_free(KitNode* head);           // removes every node and the head
int kl_count(const KitNode* head);
