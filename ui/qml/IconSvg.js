.pragma library

// SVG text for the kit's drawings: `layers` are paths, each with a stroke colour and width and an
// optional fill, on a square grid of `box` units (24 for icons); round caps and joins throughout.
function compose(layers, box) {
    const side = box === undefined ? 24 : box
    let body = ""
    for (const layer of layers) {
        if (!layer.d)
            continue
        body += "<path d=\"" + layer.d + "\"" + paint("fill", layer.fill) + paint("stroke", layer.stroke)
            + " stroke-width=\"" + (layer.width === undefined ? 1.8 : layer.width) + "\""
            + " stroke-linecap=\"round\" stroke-linejoin=\"round\"/>"
    }
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + side + " " + side + "\">" + body + "</svg>"
}

// A QML colour (or an SVG colour name) as SVG attributes; no colour, or a clear one, paints nothing.
function paint(attribute, colour) {
    if (!colour || colour.a === 0)
        return " " + attribute + "=\"none\""
    if (typeof colour === "string")
        return " " + attribute + "=\"" + colour + "\""
    const channel = value => Math.round(value * 255)
    return " " + attribute + "=\"rgb(" + channel(colour.r) + "," + channel(colour.g) + "," + channel(colour.b) + ")\""
        + (colour.a < 1 ? " " + attribute + "-opacity=\"" + colour.a + "\"" : "")
}
