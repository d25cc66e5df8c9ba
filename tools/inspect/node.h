// A small ordered tree of decoded fields, printed as JSON or as "name: value" lines.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kolvar::inspect {

struct Node {
    enum class Kind { kInt, kText, kList, kObject, kArray };
    Kind kind = Kind::kObject;
    long long number = 0;
    std::string text;
    std::vector<int> list;                             // kList: a list of small numbers
    std::vector<std::pair<std::string, Node>> fields;  // kObject
    std::vector<Node> items;                           // kArray

    static Node integer(long long v) {
        Node n;
        n.kind = Kind::kInt;
        n.number = v;
        return n;
    }
    static Node string(std::string s) {
        Node n;
        n.kind = Kind::kText;
        n.text = std::move(s);
        return n;
    }
    static Node numbers(std::vector<int> v) {
        Node n;
        n.kind = Kind::kList;
        n.list = std::move(v);
        return n;
    }
    static Node array() {
        Node n;
        n.kind = Kind::kArray;
        return n;
    }
    Node &add(std::string name, Node v) {
        fields.emplace_back(std::move(name), std::move(v));
        return fields.back().second;
    }
    Node &add(std::string name, long long v) { return add(std::move(name), integer(v)); }
};

// Compact JSON on one line.
std::string to_json(const Node &n);
// One "path: value" line per leaf, paths joined with '.'.
std::string to_lines(const Node &n);

}  // namespace kolvar::inspect
