# The rows an XML file should read into, computed independently of the program: the file is parsed
# by python's xml.etree (expat) and the record walk is done here over that tree.
# Usage: expected_rows.py CASES_JSON, a file holding a list of [file, data item, sublevel, record-on];
# prints a list of {"columns": [...], "rows": [...]}, one for each case.
import json
import sys
import xml.etree.ElementTree as ET

DISCOVERY = 10


class Node:
    def __init__(self, kind, name, value="", attrs=None):
        self.kind, self.name, self.value = kind, name, value
        self.attrs = attrs or {}
        self.children = []


def blank(text):
    return text is None or text.strip(" \t\r\n") == ""


def convert(element):
    node = Node("elem", element.tag, attrs=dict(element.attrib))
    if not blank(element.text):
        node.children.append(Node("text", "#text", element.text))
    for child in element:
        # A comment is no data: neither a column nor a value.
        if child.tag is not ET.Comment:
            node.children.append(convert(child))
        if not blank(child.tail):
            node.children.append(Node("text", "#text", child.tail))
    return node


def is_leaf(node):
    # Text mixed with comments (and CDATA, which the tree holds as text) is one value.
    return (not node.children or (len(node.children) == 1 and not node.children[0].children)
            or all(child.kind in ("text", "comment") for child in node.children))


def element_text(node):
    if node.kind == "text":
        return node.value
    if node.kind == "comment":
        return ""
    out = "<" + node.name
    for key, value in node.attrs.items():
        out += " %s=\"%s\"" % (key, value)
    out += ">"
    for child in node.children:
        out += element_text(child)
    return out + "</" + node.name + ">"


def join(base, name):
    return base + "/" + name if base else name


class Reader:
    def __init__(self, root, path, sublevel, record_on):
        self.document = Node("doc", "#document")
        self.document.children = [root]
        self.sublevel, self.record_on = sublevel, record_on
        self.columns, self.lower = [], {}
        container, element, record_name = self.document, root, ""
        if "|" in path:
            parts = path.split("|")
            for part in parts[1:-1]:
                name = part.strip("<>")
                element = next((c for c in element.children
                                if c.kind == "elem" and c.name == name), None)
                if element is None:
                    raise SystemExit("no container")
                container = element
            record_name = parts[-1].strip("<>")
        self.container = container
        self.records = [c for c in element.children
                        if c.kind == "elem" and c.name == record_name] if record_name else []
        self.parts = []
        if record_on:
            sep = "." if "/" not in record_on and "." in record_on else "/"
            self.parts = record_on.split(sep)

    def record_on_elements(self, record):
        node, found = record, []
        for index, part in enumerate(self.parts):
            if node is None:
                break
            parent = node.children[0] if node.kind == "doc" else node
            found = [c for c in parent.children if c.kind == "elem" and c.name == part]
            if index + 1 < len(self.parts):
                node = found[0] if found else None
        return found, node

    def add(self, name):
        if name.lower() not in self.lower:
            self.lower[name.lower()] = len(self.columns)
            self.columns.append(name)

    def add_columns(self, node, prefix, level):
        base = prefix
        def children(parent):
            for child in parent.children:
                path = join(base, child.name)
                if self.record_on and path == self.record_on:
                    continue
                if level > 1:
                    self.add_columns(child, path, level - 1)
                else:
                    self.add(path)
        def attributes(owner):
            for key in owner.attrs:
                self.add(join(base, key))
        if node.kind == "doc":
            children(node.children[0])
            attributes(node.children[0])
            return
        if not is_leaf(node):
            children(node)
            attributes(node)
            return
        if node.children or not node.attrs:
            if prefix and prefix == self.record_on and prefix.split("/")[-1] == node.name:
                self.add(prefix)
            elif level <= 0 and prefix:
                self.add(prefix)
            elif level <= 1:
                self.add(node.name)
            else:
                self.add(join(base, node.name))
        attributes(node)

    def set(self, target, name, value):
        index = self.lower.get(name.lower())
        if index is not None:
            target[index] = value

    def fetch(self, node, prefix, level, target, record_on_mode):
        if node.kind == "doc":
            return self.fetch_children(node.children[0], prefix, level, target, record_on_mode)
        if not is_leaf(node):
            return self.fetch_children(node, prefix, level, target, record_on_mode)
        name = node.name
        if "/" in prefix and prefix == self.record_on and prefix.split("/")[-1] == name:
            column = prefix
        elif level <= 0 and prefix:
            column = prefix
        elif level == 1:
            column = prefix if record_on_mode and prefix else name
        elif level < 1:
            column = name
        else:
            column = join(prefix, name)
        index = self.lower.get(column.lower())
        if index is not None:
            if index in target:
                value = element_text(node)
            elif node.kind in ("text", "comment") and node.kind == "text":
                value = node.value
            elif not node.children:
                value = element_text(node) if node.attrs else ""
            else:
                value = "".join(child.value for child in node.children if child.kind == "text")
            target[index] = value
        for key, value in node.attrs.items():
            self.set(target, join(prefix, key), value)

    def fetch_children(self, parent, base, level, target, record_on_mode):
        for child in parent.children:
            path = join(base, child.name)
            if not record_on_mode and self.record_on and path == self.record_on:
                continue
            if level > 1 or is_leaf(child):
                self.fetch(child, path, level - 1, target, record_on_mode)
            else:
                self.set(target, path, element_text(child))
        for key, value in parent.attrs.items():
            self.set(target, join(base, key), value)

    def read(self):
        records = self.records or [self.container]
        for record in (self.records[:DISCOVERY] if self.records else [self.container]):
            self.add_columns(record, "", self.sublevel)
        if self.record_on:
            found, node = self.record_on_elements(records[0])
            if found:
                for element in found[:DISCOVERY]:
                    self.add_columns(element, self.record_on, self.sublevel - 1)
            elif node is not None:
                self.add_columns(node, self.record_on, self.sublevel - 1)
        rows = []
        for record in records:
            values = {}
            self.fetch(record, "", self.sublevel, values, False)
            if not self.record_on:
                rows.append([values.get(i, "") for i in range(len(self.columns))])
                continue
            found, _ = self.record_on_elements(record)
            for element in found or [None]:
                on = {}
                if element is not None:
                    self.fetch(element, self.record_on, self.sublevel, on, True)
                rows.append([on.get(i, values.get(i, "")) for i in range(len(self.columns))])
        return {"columns": self.columns, "rows": rows}


def qualified(name, prefixes):
    """The name as written in the file: expat's "{uri}local" back to "prefix:local"."""
    if not name.startswith("{"):
        return name
    uri, local = name[1:].split("}", 1)
    prefix = prefixes.get(uri, "")
    return prefix + ":" + local if prefix else local


def expected(file_name, path, sublevel, record_on):
    parser = ET.XMLParser(target=ET.TreeBuilder(insert_comments=True))
    prefixes, declared, pending, root = {}, {}, [], None
    for event, item in ET.iterparse(file_name, events=("start-ns", "start"), parser=parser):
        if event == "start-ns":
            prefix, uri = item
            prefixes[uri] = prefix
            pending.append(("xmlns:" + prefix if prefix else "xmlns", uri))
            continue
        if root is None:
            root = item
        declared[id(item)] = pending
        pending = []
    def rename(element):
        attrs = dict(declared.get(id(element), []))
        for key, value in element.attrib.items():
            attrs[qualified(key, prefixes)] = value
        element.attrib.clear()
        element.attrib.update(attrs)
        element.tag = qualified(element.tag, prefixes)
        for child in element:
            if child.tag is not ET.Comment:
                rename(child)
    rename(root)
    return Reader(convert(root), path, sublevel, record_on).read()


def main():
    with open(sys.argv[1], encoding="utf-8") as handle:
        cases = json.load(handle)
    json.dump([expected(*case) for case in cases], sys.stdout)


main()
