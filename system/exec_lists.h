#pragma once
// A doubly linked list kept in insertion order, in the Exec manner: each node
// knows its successor and predecessor, so a neighbour is reached without a walk.
// The list owns its nodes.

#include <cstddef>
#include <memory>

namespace sys {

/// T must have the fields `T* successor` and `T* predecessor`.
template <typename T>
struct List {
    T* head = nullptr;
    T* tail = nullptr;
    std::size_t count = 0;

    List() = default;
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() { NewList(*this); }

    template <typename Fn>
    void ForEach(Fn fn) const {
        for (T* node = head; node; node = node->successor)
            fn(*node);
    }
};

/// Empties the list, releasing every node.
template <typename T>
void NewList(List<T>& list) {
    T* node = list.head;
    while (node) {
        T* next = node->successor;
        delete node;
        node = next;
    }
    list.head = list.tail = nullptr;
    list.count = 0;
}

template <typename T>
void AddTail(List<T>& list, std::unique_ptr<T> owned) {
    T* node = owned.release();
    node->successor = nullptr;
    node->predecessor = list.tail;
    if (list.tail)
        list.tail->successor = node;
    else
        list.head = node;
    list.tail = node;
    ++list.count;
}

}  // namespace sys
