/*
 * Builds a tree of decoded fields and prints it in two forms. The static makers fill the one
 * member that belongs to their kind, add() appends named children, and to_json() and to_lines()
 * each start a recursive walk that appends to a single string. Fields come out in the order they
 * were added, and a name added twice is printed twice.
 */
#include "decode/node.h"

#include <cstdio>

namespace kolvar::inspect {

namespace {

void json_string(std::string &out, const std::string &s) {
    out += '"';
    for (char ch : s) {
        // Where char is signed, a byte such as 0xC3 would be negative and be taken for a control
        // character without this cast.
        unsigned char u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += ch;
        }
    }
    out += '"';
}

void json(std::string &out, const Node &n) {
    switch (n.kind) {
        case Node::Kind::kInt:
            out += std::to_string(n.number);
            break;
        case Node::Kind::kText:
            json_string(out, n.text);
            break;
        case Node::Kind::kList:
            out += '[';
            for (size_t i = 0; i < n.list.size(); ++i) {
                if (i)
                    out += ',';
                out += std::to_string(n.list[i]);
            }
            out += ']';
            break;
        case Node::Kind::kArray:
            out += '[';
            for (size_t i = 0; i < n.items.size(); ++i) {
                if (i)
                    out += ',';
                json(out, n.items[i]);
            }
            out += ']';
            break;
        case Node::Kind::kObject:
            out += '{';
            for (size_t i = 0; i < n.fields.size(); ++i) {
                if (i)
                    out += ',';
                json_string(out, n.fields[i].first);
                out += ':';
                json(out, n.fields[i].second);
            }
            out += '}';
            break;
    }
}

// The path grows on the way down, and only leaves write a line: the field "line" in the first item
// of "lines" prints as "lines[0].line: 1". An empty array or object prints nothing, while an empty
// number list prints "-".
void lines(std::string &out, const std::string &path, const Node &n) {
    auto leaf = [&](const std::string &value) { out += path + ": " + value + "\n"; };
    switch (n.kind) {
        case Node::Kind::kInt:
            leaf(std::to_string(n.number));
            break;
        case Node::Kind::kText:
            leaf(n.text);
            break;
        case Node::Kind::kList: {
            std::string v;
            for (size_t i = 0; i < n.list.size(); ++i) {
                if (i)
                    v += ',';
                v += std::to_string(n.list[i]);
            }
            leaf(v.empty() ? "-" : v);
            break;
        }
        case Node::Kind::kArray:
            for (size_t i = 0; i < n.items.size(); ++i)
                lines(out, path + "[" + std::to_string(i) + "]", n.items[i]);
            break;
        case Node::Kind::kObject:
            // The root has an empty path, so top-level names get no leading dot.
            for (const auto &[name, child] : n.fields)
                lines(out, path.empty() ? name : path + "." + name, child);
            break;
    }
}

}  // namespace

Node Node::integer(long long v) {
    Node n;
    n.kind = Kind::kInt;
    n.number = v;
    return n;
}

Node Node::string(std::string s) {
    Node n;
    n.kind = Kind::kText;
    n.text = std::move(s);
    return n;
}

Node Node::numbers(std::vector<int> v) {
    Node n;
    n.kind = Kind::kList;
    n.list = std::move(v);
    return n;
}

// Items are pushed straight into `items`; add() fills `fields`, which the printers read only for
// objects.
Node Node::array() {
    Node n;
    n.kind = Kind::kArray;
    return n;
}

// The reference points into the `fields` vector, and another add() on the same node may move its
// elements. Finish filling a child before adding its next sibling.
Node &Node::add(std::string name, Node v) {
    fields.push_back(Field{std::move(name), std::move(v)});
    return fields.back().second;
}

Node &Node::add(std::string name, long long v) {
    return add(std::move(name), integer(v));
}

std::string to_json(const Node &n) {
    std::string out;
    json(out, n);
    return out;
}

std::string to_lines(const Node &n) {
    std::string out;
    lines(out, "", n);
    return out;
}

// Pads with zeros but never shortens: 10 with 4 digits gives "000a", 0x1234 with 2 digits gives
// "1234".
std::string hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*x", digits, v);
    return buf;
}

}  // namespace kolvar::inspect
