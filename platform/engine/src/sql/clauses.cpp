/*
 * Numbers the parameters of a statement by name and finds the query blocks and their clauses in
 * one level of nodes. blockStarts gives the positions of the SELECT words, and parseBlock takes
 * one of them and scans to the block's end. Both count in s, a list of indexes into v.
 */
#include "passes.h"

namespace engine::sql {

// Numbers start at 1 and ignore case: after A and B, b gives 2 and C gives 3.
int ParamTable::indexOf(std::string_view name)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (equalsNoCase(names[i], name))
            return int(i) + 1;
    names.emplace_back(name);
    return int(names.size());
}

std::vector<std::size_t> blockStarts(const Nodes &v, const std::vector<std::size_t> &s)
{
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < s.size(); ++k)
        if (v[s[k]].isWord("select"))
            out.push_back(k);
    return out;
}

Block parseBlock(const Nodes &v, const std::vector<std::size_t> &s, std::size_t selectAt)
{
    Block b;
    b.select = selectAt;
    std::size_t k = selectAt + 1;
    for (; k < s.size(); ++k) {
        const Node &n = v[s[k]];
        if (n.isWord("union") || n.isWord("intersect") || n.isWord("minus") || n.isWord("except") ||
            n.isOp(";") || n.isWord("select"))
            break;
        const bool by = k + 1 < s.size() && v[s[k + 1]].isWord("by");
        if (n.isWord("from") && !b.from)
            b.from = k;
        else if (n.isWord("where") && !b.where)
            b.where = k;
        else if (n.isWord("group") && by && !b.group)
            b.group = k;
        else if (n.isWord("having") && !b.having)
            b.having = k;
        else if (n.isWord("order") && by && !b.order)
            b.order = k;
    }
    b.end = k;
    return b;
}

}  // namespace engine::sql
