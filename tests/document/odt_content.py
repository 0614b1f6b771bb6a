#!/usr/bin/env python3
"""Lists what an OpenDocument text file shows, for the RTF cross-checks.

One line per item, fields separated by tabs:
  para  <alignment or ->  <text of the paragraph>
  span  <bold,italic,underline,strike,super,sub or ->  <text of the span>
  link  <href>  <text of the link>
"""
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "xlink": "http://www.w3.org/1999/xlink",
}


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def styles(root):
    found = {}
    for style in root.iter(q("style", "style")):
        name = style.get(q("style", "name"))
        props = {}
        for child in style:
            props.update(child.attrib)
        found[name] = props
    return found


def faces(props):
    out = []
    if props.get(q("fo", "font-weight")) == "bold":
        out.append("bold")
    if props.get(q("fo", "font-style")) == "italic":
        out.append("italic")
    if props.get(q("style", "text-underline-style"), "none") != "none":
        out.append("underline")
    if props.get(q("style", "text-line-through-style"), "none") != "none":
        out.append("strike")
    position = props.get(q("style", "text-position"), "")
    if position.startswith("super") or (position[:1].isdigit() and not position.startswith("0")):
        out.append("super")
    if position.startswith("sub") or position.startswith("-"):
        out.append("sub")
    return ",".join(out) or "-"


def text_of(element):
    return "".join(element.itertext())


def main(path):
    with zipfile.ZipFile(path) as odt:
        root = ET.fromstring(odt.read("content.xml"))
    known = styles(root)
    body = root.find(q("office", "body"))
    for para in body.iter(q("text", "p")):
        props = known.get(para.get(q("text", "style-name")), {})
        align = props.get(q("fo", "text-align"), "-")
        print("para\t%s\t%s" % (align, text_of(para)))
        for span in para.iter(q("text", "span")):
            props = known.get(span.get(q("text", "style-name")), {})
            print("span\t%s\t%s" % (faces(props), text_of(span)))
        for link in para.iter(q("text", "a")):
            print("link\t%s\t%s" % (link.get(q("xlink", "href")), text_of(link)))


if __name__ == "__main__":
    main(sys.argv[1])
