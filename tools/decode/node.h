// A small ordered tree of decoded fields, printed as JSON or as "name: value" lines.
#pragma once

#include <string>
#include <vector>

namespace kolvar::inspect {

struct Field;

struct Node {
    enum class Kind { kInt, kText, kList, kObject, kArray };
    Kind kind = Kind::kObject;
    long long number = 0;
    std::string text;
    std::vector<int> list;      // kList: a list of small numbers
    std::vector<Field> fields;  // kObject, in the order they were added
    std::vector<Node> items;    // kArray

    static Node integer(long long v);
    static Node string(std::string s);
    static Node numbers(std::vector<int> v);
    static Node array();
    Node &add(std::string name, Node v);
    Node &add(std::string name, long long v);
};

struct Field {
    std::string first;
    Node second;
};

// Compact JSON on one line.
std::string to_json(const Node &n);
// One "path: value" line per leaf, paths joined with '.'.
std::string to_lines(const Node &n);

// v in hexadecimal with at least `digits` digits.
std::string hex(unsigned v, int digits);

}  // namespace kolvar::inspect
