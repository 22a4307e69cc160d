// Draws every image of the window as a flat icon and writes it as PNG.
// draw_icons <output folder> <TrueType file for the word mark>
#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Every glyph is drawn in a box of 100 x 100 units that the painter scales to the image.
constexpr qreal kUnits = 100;
constexpr qreal kCentre = kUnits / 2;
constexpr qreal kStroke = 7;
// Shrinks the glyph's box to 20..80. Its corners then lie 42.4 units from the centre, within the
// ring's inner edge at 46 - 4 / 2 = 44.
constexpr qreal kButtonGlyphScale = 0.6;
constexpr qreal kRingRadius = 46;
constexpr qreal kRingStroke = 4;
constexpr int kHoverLighterPercent = 115;

const QColor kRest(173, 173, 173);
const QColor kCellIcon(180, 180, 180);
const QColor kGreen(70, 219, 0);
const QColor kRed(255, 81, 81);
const QColor kAmber(255, 184, 0);
const QColor kMarker(235, 125, 125);
const QColor kOnDisc(51, 51, 51);
const QColor kDisabled(100, 100, 100);
const QColor kWordMark(255, 255, 255);
// Alpha 32 of 255 is about an eighth, so the halo only tints what lies behind it.
const QColor kHoverHalo(255, 255, 255, 32);

QColor Hover(const QColor& color) {
    // Multiplies the HSV value by 1.15, so the grey 173 becomes about 199. A colour whose value is
    // already 255, such as kRed, loses saturation instead and turns paler.
    return color.lighter(kHoverLighterPercent);
}

using Glyph = std::function<void(QPainter&, const QColor&)>;

// Round caps extend a line by half its width at both ends, 3.5 units for kStroke, so end points
// need that much room inside the box.
QPen Pen(const QColor& color, qreal width = kStroke) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPolygonF Polygon(std::initializer_list<QPointF> points) {
    return QPolygonF(QVector<QPointF>(points));
}

QImage NewImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without the fill, whatever the drawing leaves
    // uncovered would be noise.
    image.fill(Qt::transparent);
    return image;
}

// Fills a shape and rounds its corners a little with an outline of the same colour.
void FillSoft(QPainter& p, const QPainterPath& path, const QColor& color) {
    // The outline reaches 1.5 units to either side of the path, so outer edges grow and holes
    // shrink by that much.
    p.setPen(Pen(color, 3));
    p.setBrush(color);
    p.drawPath(path);
}

// Clears a band of the glyph's layer, so that a line drawn over it stands apart.
void CutLine(QPainter& p, QPointF from, QPointF to, qreal width) {
    p.save();
    // Clear makes the covered pixels transparent whatever the pen's colour. It relies on the glyph
    // having its own layer: on the final image it would also erase the disc or ring underneath.
    // The restore below brings back normal painting.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Pen(Qt::black, width));
    p.drawLine(from, to);
    p.restore();
}

void Slash(QPainter& p, const QColor& color) {
    const QPointF from(20, 16);
    const QPointF to(80, 84);
    CutLine(p, from, to, kStroke * 3);
    p.setPen(Pen(color));
    p.drawLine(from, to);
}

QPainterPath SpeakerBody() {
    QPainterPath path;
    path.addPolygon(Polygon({{14, 38}, {30, 38}, {50, 20}, {50, 80}, {30, 62}, {14, 62}}));
    // addPolygon does not join the last point to the first; closing gives the outline in FillSoft
    // its missing edge.
    path.closeSubpath();
    return path;
}

void SpeakerOn(QPainter& p, const QColor& color) {
    FillSoft(p, SpeakerBody(), color);
    p.setPen(Pen(color));
    p.setBrush(Qt::NoBrush);
    for (const qreal radius : {16.0, 32.0}) {
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, so this is a
        // quarter circle facing right. Both arcs share the centre (48, 50), and the outer one ends
        // at x = 48 + 32 + 3.5 = 83.5.
        p.drawArc(QRectF(48 - radius, kCentre - radius, 2 * radius, 2 * radius), -45 * 16, 90 * 16);
    }
}

void SpeakerMuted(QPainter& p, const QColor& color) {
    FillSoft(p, SpeakerBody(), color);
    p.setPen(Pen(color));
    // The cross takes the place of the arcs and starts at 62, clear of the body, which ends at
    // 51.5 with its outline.
    p.drawLine(QPointF(62, 38), QPointF(84, 62));
    p.drawLine(QPointF(84, 38), QPointF(62, 62));
}

void Microphone(QPainter& p, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // A corner radius of 13 is half the width of 26, so both ends become half circles.
    p.drawRoundedRect(QRectF(37, 10, 26, 46), 13, 13);
    p.setPen(Pen(color));
    p.setBrush(Qt::NoBrush);
    // The sweep from 180 degrees draws the lower half of the ellipse, whose lowest point is y = 24
    // + 44 = 68, where the stem below begins.
    p.drawArc(QRectF(25, 24, 50, 44), 180 * 16, 180 * 16);
    p.drawLine(QPointF(kCentre, 68), QPointF(kCentre, 84));
    p.drawLine(QPointF(36, 86), QPointF(64, 86));
}

void MicrophoneMuted(QPainter& p, const QColor& color) {
    // The microphone has to be complete before Slash cuts its band through it.
    Microphone(p, color);
    Slash(p, color);
}

QPainterPath GearPath() {
    constexpr int kTeeth = 8;
    QPainterPath gear;
    gear.addEllipse(QPointF(kCentre, kCentre), 30, 30);
    for (int tooth = 0; tooth < kTeeth; ++tooth) {
        QPainterPath shape;
        // The tooth is built about the origin and spans 22 to 44 units from it, so it overlaps the
        // body of radius 30 and the union leaves no gap.
        shape.addRoundedRect(QRectF(-8, -44, 16, 22), 3, 3);
        QTransform place;
        place.translate(kCentre, kCentre);
        // The transform set last acts first: the tooth turns about the origin in steps of 45
        // degrees and is then moved to the centre. Swapping the calls would swing it away from the
        // gear.
        place.rotate(tooth * 360.0 / kTeeth);
        gear = gear.united(place.map(shape));
    }
    QPainterPath hole;
    hole.addEllipse(QPointF(kCentre, kCentre), 13, 13);
    return gear.subtracted(hole);
}

void Gear(QPainter& p, const QColor& color) {
    p.fillPath(GearPath(), color);
}

void House(QPainter& p, const QColor& color) {
    QPainterPath house;
    house.addPolygon(Polygon({{50, 10}, {6, 50}, {18, 50}, {18, 88}, {82, 88}, {82, 50}, {94, 50}}));
    house.closeSubpath();
    QPainterPath chimney;
    // The chimney's foot at y = 40 lies below the roof line, which runs from about 23 to 34 over
    // its width, so the two shapes join.
    chimney.addRect(QRectF(64, 16, 12, 24));
    QPainterPath door;
    // The door reaches y = 90, past the wall's foot at 88, so the opening has no sill. The outline
    // of FillSoft narrows it from 18 to 15 units.
    door.addRoundedRect(QRectF(41, 60, 18, 30), 3, 3);
    FillSoft(p, house.united(chimney).subtracted(door), color);
}

void Desktop(QPainter& p, const QColor& color) {
    p.setPen(Pen(color));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(12, 16, 76, 52), 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The stand's top at 70 lies within the screen frame's stroke, which reaches 68 + 3.5 = 71.5,
    // so no gap shows.
    p.drawPolygon(Polygon({{43, 70}, {57, 70}, {61, 82}, {39, 82}}));
    p.setPen(Pen(color));
    p.drawLine(QPointF(28, 85), QPointF(72, 85));
}

QPainterPath PersonPath(QPointF head, qreal scale) {
    QPainterPath person;
    person.addEllipse(head, 12 * scale, 12 * scale);
    // The ellipse starts 16 units below the head's centre, which leaves a gap of 4 under a head of
    // radius 12. All measures follow scale, so a smaller person keeps the proportions.
    const QRectF shoulders(head.x() - 22 * scale, head.y() + 16 * scale, 44 * scale, 56 * scale);
    QPainterPath body;
    body.moveTo(shoulders.right(), shoulders.center().y());
    // Runs anticlockwise from the right end over the top to the left end; closing the path then
    // gives a flat base at half the ellipse's height. For the head at (50, 38) and scale 1 the
    // base is at y = 82.
    body.arcTo(shoulders, 0, 180);
    body.closeSubpath();
    return person.united(body);
}

void Group(QPainter& p, const QColor& color) {
    constexpr qreal kBackScale = 0.8;
    constexpr qreal kHalo = 8;
    // The two at the back go first, so that the front one can be cut out of them and laid on top.
    p.fillPath(PersonPath(QPointF(24, 30), kBackScale), color);
    p.fillPath(PersonPath(QPointF(76, 30), kBackScale), color);
    const QPainterPath front = PersonPath(QPointF(kCentre, 38), 1.0);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // Half of the 8 unit stroke lies outside the front figure, which leaves a clear rim of 4 units
    // between it and the others.
    p.setPen(Pen(Qt::black, kHalo));
    p.setBrush(Qt::black);
    p.drawPath(front);
    p.restore();
    p.fillPath(front, color);
}

void Gateway(QPainter& p, const QColor& color) {
    p.setPen(Pen(color));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(10, 46, 80, 34), 6, 6);
    p.drawLine(QPointF(26, 46), QPointF(20, 16));
    p.drawLine(QPointF(74, 46), QPointF(80, 16));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Dots 9 units wide at a spacing of 14 leave gaps of 5; the last ends at 58.5, before the bar
    // at 64.
    for (const qreal x : {26.0, 40.0, 54.0}) {
        p.drawEllipse(QPointF(x, 63), 4.5, 4.5);
    }
    p.drawRoundedRect(QRectF(64, 59, 14, 8), 2, 2);
}

void NoConnection(QPainter& p, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(12, 36, 20, 28), 4, 4);
    p.drawRoundedRect(QRectF(64, 34, 22, 32), 4, 4);
    p.setPen(Pen(color, 6));
    // With its round cap the line ends at 45, so 19 units stay open before the right half at 64.
    p.drawLine(QPointF(32, 43), QPointF(42, 43));
    p.drawLine(QPointF(32, 57), QPointF(42, 57));
    p.drawLine(QPointF(3, 50), QPointF(12, 50));
    p.drawLine(QPointF(86, 50), QPointF(97, 50));
    p.setPen(Pen(color, 5));
    // The four short strokes form two pairs mirrored about y = 50: 18 becomes 82 and 28 becomes
    // 72.
    p.drawLine(QPointF(55, 18), QPointF(51, 28));
    p.drawLine(QPointF(55, 82), QPointF(51, 72));
    p.drawLine(QPointF(44, 22), QPointF(46, 30));
    p.drawLine(QPointF(44, 78), QPointF(46, 70));
}

void Pin(QPainter& p, const QColor& color) {
    const QPointF centre(kCentre, 38);
    const QPointF tip(kCentre, 92);
    constexpr qreal kRadius = 26;
    const qreal distance = tip.y() - centre.y();
    // Finds where the lines from the tip touch the circle, so that the straight sides run into it
    // without a kink. Here acos(26 / 54) is about 61 degrees, which gives dx = 22.8 and dy = 12.5
    // and touching points at y = 50.5. The tip has to lie outside the circle, or acos has no valid
    // argument.
    const qreal angle = std::acos(kRadius / distance);
    const qreal dx = kRadius * std::sin(angle);
    const qreal dy = kRadius * std::cos(angle);
    QPainterPath pin;
    pin.addEllipse(centre, kRadius, kRadius);
    QPainterPath point;
    point.addPolygon(Polygon({tip, centre + QPointF(-dx, dy), centre + QPointF(dx, dy)}));
    point.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(centre, 10, 10);
    p.fillPath(pin.united(point).subtracted(hole), color);
}

void Padlock(QPainter& p, const QColor& color) {
    QPainterPath shackle;
    shackle.moveTo(34, 46);
    shackle.lineTo(34, 32);
    // The rectangle's middle is y = 32, so the arc starts exactly where the left leg ended. The
    // negative sweep leads clockwise over the top to (66, 32).
    shackle.arcTo(QRectF(34, 14, 32, 36), 180, -180);
    shackle.lineTo(66, 46);
    p.setPen(Pen(color, 8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shackle);
    QPainterPath body;
    // Drawn after the shackle, because the body's top at 44 has to cover the legs' ends, which
    // reach 50 with their caps.
    body.addRoundedRect(QRectF(20, 44, 60, 46), 7, 7);
    QPainterPath keyhole;
    keyhole.addEllipse(QPointF(kCentre, 62), 6, 6);
    QPainterPath slot;
    slot.addRoundedRect(QRectF(47, 62, 6, 16), 2, 2);
    p.setPen(Qt::NoPen);
    p.fillPath(body.subtracted(keyhole.united(slot)), color);
}

QPainterPath StarPath() {
    constexpr int kCorners = 10;
    constexpr qreal kOuter = 45;
    constexpr qreal kInner = 19;
    // The top point is at 54 - 45 = 9 and the lowest at 54 + 36.4 = 90.4, so a middle of 54
    // centres the star in the box vertically.
    constexpr qreal kMiddleY = 54;
    QPolygonF corners;
    for (int corner = 0; corner < kCorners; ++corner) {
        // With y growing downwards, -90 degrees points up. Corner 0 is the tip at (50, 9); corner
        // 1 turns by 36 degrees on the inner radius, to about (61.2, 38.6).
        const qreal angle = (-90 + corner * 36) * M_PI / 180;
        const qreal radius = corner % 2 == 0 ? kOuter : kInner;
        corners << QPointF(kCentre + radius * std::cos(angle), kMiddleY + radius * std::sin(angle));
    }
    QPainterPath star;
    star.addPolygon(corners);
    star.closeSubpath();
    return star;
}

void StarFilled(QPainter& p, const QColor& color) {
    p.setPen(Pen(color, 5));
    p.setBrush(color);
    p.drawPath(StarPath());
}

void StarOutlined(QPainter& p, const QColor& color) {
    p.setPen(Pen(color, 6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(StarPath());
}

void Status(QPainter& p, const QColor& color) {
    p.setPen(Pen(color));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(kCentre, kCentre), 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The dot ends at y = 36 and the bar starts at 42, so they stay apart by 6 units.
    p.drawEllipse(QPointF(kCentre, 30), 6, 6);
    p.drawRoundedRect(QRectF(45, 42, 10, 32), 3, 3);
}

void Network(QPainter& p, const QColor& color) {
    const QPointF nodes[] = {{kCentre, 20}, {18, 78}, {82, 78}};
    p.setPen(Pen(color, 6));
    // The lines run between the nodes' centres; the discs drawn afterwards cover their ends.
    p.drawLine(nodes[0], nodes[1]);
    p.drawLine(nodes[1], nodes[2]);
    p.drawLine(nodes[2], nodes[0]);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (const QPointF& node : nodes) {
        p.drawEllipse(node, 13, 13);
    }
}

void Back(QPainter& p, const QColor& color) {
    // Heavier than kStroke because Button shrinks the glyph: at 32 pixels the line is 9 * 0.6 *
    // 0.32 = 1.7 pixels wide.
    p.setPen(Pen(color, 9));
    p.setBrush(Qt::NoBrush);
    // The shaft stops at 22, short of the tip at 20, so its round cap stays inside the arrow head.
    p.drawLine(QPointF(22, kCentre), QPointF(80, kCentre));
    p.drawPolyline(Polygon({{46, 24}, {20, kCentre}, {46, 76}}));
}

void Apply(QPainter& p, const QColor& color) {
    p.setPen(Pen(color, 9));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(Polygon({{18, 52}, {40, 74}, {82, 28}}));
}

// Paints in the unit box, scaled about its centre, on a layer of its own laid over the image.
void PaintGlyph(QImage& image, const Glyph& glyph, const QColor& color, qreal scale = 1.0) {
    QImage layer = NewImage(image.width(), image.height());
    {
        // The inner block ends this painter, so the drawing is finished before the layer is read
        // below.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        // The call made last acts first on a point: centre to origin, scale, back, then units to
        // pixels. On 56 pixels with scale 0.6, x = 0 becomes -50, -30, 20 and finally 11.2 pixels.
        p.scale(image.width() / kUnits, image.height() / kUnits);
        p.translate(kCentre, kCentre);
        p.scale(scale, scale);
        p.translate(-kCentre, -kCentre);
        glyph(p, color);
    }
    QPainter p(&image);
    // Transparent parts of the layer leave the image as it was, which lets Button stack a glyph on
    // a disc or ring.
    p.drawImage(0, 0, layer);
}

void Disc(QPainter& p, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The radius of 48 equals the ring's outer edge, so a button keeps its size when it changes
    // between lit and unlit.
    p.drawEllipse(QPointF(kCentre, kCentre), kRingRadius + kRingStroke / 2, kRingRadius + kRingStroke / 2);
}

void Ring(QPainter& p, const QColor& color) {
    p.setPen(Pen(color, kRingStroke));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(kCentre, kCentre), kRingRadius, kRingRadius);
}

// A round button: lit buttons are a disc with a dark glyph, the others a ring around the glyph.
enum class Face { Ring, Lit };

QImage Button(int size, const Glyph& glyph, const QColor& color, Face face) {
    QImage image = NewImage(size, size);
    if (face == Face::Lit) {
        PaintGlyph(image, Disc, color);
        // In a lit button color goes to the disc and the glyph stays dark, so a hover colour
        // brightens the disc, not the glyph.
        PaintGlyph(image, glyph, kOnDisc, kButtonGlyphScale);
    } else {
        PaintGlyph(image, Ring, color);
        PaintGlyph(image, glyph, color, kButtonGlyphScale);
    }
    return image;
}

QImage Icon(int size, const Glyph& glyph, const QColor& color) {
    QImage image = NewImage(size, size);
    PaintGlyph(image, glyph, color);
    return image;
}

// The home button's larger images keep the house at the size of the small one.
constexpr int kHomeSize = 36;
constexpr int kHomeLargeSize = 56;

QImage LargeHome(const QColor& color, bool halo) {
    QImage image = NewImage(kHomeLargeSize, kHomeLargeSize);
    if (halo) {
        PaintGlyph(image, Disc, kHoverHalo);
    }
    // The scale 36 / 56 is about 0.643, and 56 pixels times that gives the 36 pixel house again.
    PaintGlyph(image, House, color, qreal(kHomeSize) / kHomeLargeSize);
    return image;
}

// The product word mark: the letters centred at one cap height, a rule on either side.
QImage WordMark(const QString& fontFile) {
    constexpr int kWidth = 256;
    constexpr int kHeight = 20;
    constexpr qreal kMargin = 2;
    constexpr qreal kCapHeight = kHeight - 2 * kMargin;
    constexpr qreal kTracking = 0.3 * kCapHeight;
    constexpr qreal kRuleGap = 10;
    constexpr qreal kRuleHeight = 2;
    constexpr int kDesignPixelSize = 100;
    const QString kText = QStringLiteral("BREVANT");

    const int id = QFontDatabase::addApplicationFont(fontFile);
    // A font that cannot be loaded gives a negative id and so an empty family; the word is then
    // drawn in a font of Qt's choice and no error is reported.
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    QFont font(families.isEmpty() ? QString() : families.front());
    font.setWeight(QFont::DemiBold);
    // The outlines are taken at a large size and scaled down later, so the final height follows
    // from their measured shape, not from the font's nominal size.
    font.setPixelSize(kDesignPixelSize);
    std::vector<QPainterPath> letters;
    qreal lettersWidth = 0;
    qreal capHeight = 0;
    for (const QChar letter : kText) {
        QPainterPath path;
        // The baseline is y = 0, so the capitals rise into negative y.
        path.addText(0, 0, font, letter);
        lettersWidth += path.boundingRect().width();
        // The tallest letter sets the common scale, so none exceeds the cap height of 16; an
        // outline 73 high would give 16 / 73 = 0.219.
        capHeight = std::max(capHeight, path.boundingRect().height());
        letters.push_back(path);
    }
    const qreal scale = kCapHeight / capHeight;
    // Seven letters have six gaps of 0.3 * 16 = 4.8, together 28.8 pixels.
    const qreal wordWidth = lettersWidth * scale + kTracking * (letters.size() - 1);
    const qreal wordLeft = (kWidth - wordWidth) / 2;

    QImage image = NewImage(kWidth, kHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal ruleTop = (kHeight - kRuleHeight) / 2;
    // For a word 128 wide, wordLeft is 64 and the rule 52: it runs from 2 to 54 on the left and
    // from 202 to 254 on the right, each 10 away from the word.
    const qreal ruleWidth = wordLeft - kRuleGap - kMargin;
    p.fillRect(QRectF(kMargin, ruleTop, ruleWidth, kRuleHeight), kRed);
    p.fillRect(QRectF(kWidth - kMargin - ruleWidth, ruleTop, ruleWidth, kRuleHeight), kRed);
    qreal x = wordLeft;
    for (const QPainterPath& letter : letters) {
        const QRectF box = letter.boundingRect();
        QTransform place;
        place.translate(x, kHeight - kMargin);
        place.scale(scale, scale);
        // Moves the letter's visible left edge to zero before scaling. Spacing thus depends on the
        // drawn shapes alone, which matches the widths summed above; the font's own side bearings
        // would shift the word off centre.
        place.translate(-box.left(), 0);
        p.fillPath(place.map(letter), kWordMark);
        x += box.width() * scale + kTracking;
    }
    return image;
}

// The name becomes the file name without its extension. The image is not drawn until draw is
// called, so the list itself holds no pixels.
struct Picture {
    QString name;
    std::function<QImage()> draw;
};

// Each button in its two looks: at rest and under the mouse.
void AddButton(std::vector<Picture>& pictures, const QString& name, const Glyph& glyph, const QColor& color,
               Face face) {
    constexpr int kButtonSize = 56;
    // Captures by value, because the parameters are gone when main finally runs the function.
    pictures.push_back({name, [=] { return Button(kButtonSize, glyph, color, face); }});
    pictures.push_back({name + "Hover", [=] { return Button(kButtonSize, glyph, Hover(color), face); }});
}

// Category entries of the settings page: On for the current one.
void AddCategory(std::vector<Picture>& pictures, const QString& name, const Glyph& glyph) {
    for (const int size : {64, 32}) {
        // One arg call fills both places of %1, so Audio with 64 gives Audio64x64, completed by On
        // or Off below.
        const QString sized = name + QString("%1x%1").arg(size);
        pictures.push_back({sized + "On", [=] { return Icon(size, glyph, kRed); }});
        pictures.push_back({sized + "Off", [=] { return Icon(size, glyph, kRest); }});
    }
}

std::vector<Picture> Pictures(const QString& fontFile) {
    std::vector<Picture> pictures;
    pictures.push_back({"Logo", [=] { return WordMark(fontFile); }});
    // Names have to be unique, since a later picture of the same name would overwrite the file.
    // Listening on and off share one glyph and differ in face and colour.
    AddButton(pictures, "56x56ListenON", SpeakerOn, kGreen, Face::Lit);
    AddButton(pictures, "56x56ListenOFF", SpeakerOn, kRest, Face::Ring);
    AddButton(pictures, "56x56TalkON", Microphone, kGreen, Face::Lit);
    AddButton(pictures, "56x56TalkONRed", Microphone, kRed, Face::Lit);
    AddButton(pictures, "56x56TalkOFF", Microphone, kRest, Face::Ring);
    AddButton(pictures, "56x56DisableSpeaker", SpeakerMuted, kAmber, Face::Ring);
    AddButton(pictures, "56x56Mute", MicrophoneMuted, kAmber, Face::Ring);
    AddButton(pictures, "56x56Settings", Gear, kRest, Face::Ring);

    pictures.push_back({"Home36x36", [] { return Icon(kHomeSize, House, kRest); }});
    // Despite the 36x36 in the name, the pictures from LargeHome are 56 pixels wide and high, the
    // disabled one included.
    pictures.push_back({"Home36x36Hover", [] { return LargeHome(Hover(kRest), true); }});
    pictures.push_back({"Home36x36Red", [] { return Icon(kHomeSize, House, kRed); }});
    pictures.push_back({"Home36x36RedHover", [] { return LargeHome(Hover(kRed), true); }});
    pictures.push_back({"Home36x36Disabled", [] { return LargeHome(kDisabled, false); }});

    constexpr int kCellIconSize = 36;
    const std::pair<const char*, Glyph> cellIcons[] = {
        {"36x36Desktop", Desktop}, {"36x36Group", Group}, {"36x36PG440", Gateway}};
    for (const auto& [name, glyph] : cellIcons) {
        // Copies name and glyph into the function, as the local array does not outlive this call.
        pictures.push_back({name, [=] { return Icon(kCellIconSize, glyph, kCellIcon); }});
    }
    pictures.push_back({"36x36NoConnection", [] { return Icon(kCellIconSize, NoConnection, kRed); }});
    pictures.push_back({"36x36PreDefined", [] { return Icon(kCellIconSize, Pin, kMarker); }});
    pictures.push_back({"36x36Enforced", [] { return Icon(kCellIconSize, Padlock, kAmber); }});
    pictures.push_back({"36x36FavoriteON", [] { return Icon(kCellIconSize, StarFilled, kAmber); }});
    pictures.push_back(
        {"36x36FavoriteONHover", [] { return Icon(kCellIconSize, StarFilled, Hover(kAmber)); }});
    // Pointing at a star that is off shows it filled in the resting grey; the off picture itself
    // is an outline in the lighter grey.
    pictures.push_back({"36x36FavoriteHover", [] { return Icon(kCellIconSize, StarFilled, kRest); }});
    pictures.push_back({"36x36FavoriteOFF", [] { return Icon(kCellIconSize, StarOutlined, Hover(kRest)); }});

    pictures.push_back({"SettingsGrey48x48", [] { return Icon(48, Gear, kRest); }});
    AddCategory(pictures, "Status", Status);
    AddCategory(pictures, "Network", Network);
    AddCategory(pictures, "Audio", SpeakerOn);
    for (const int size : {48, 32}) {
        const QString sized = QString("%1x%1").arg(size);
        pictures.push_back({"Back" + sized, [=] { return Button(size, Back, kRest, Face::Ring); }});
        pictures.push_back({"Apply" + sized, [=] { return Button(size, Apply, kRest, Face::Ring); }});
    }
    return pictures;
}

} // namespace

int main(int argc, char** argv) {
    // Qt's font database and text drawing need a QGuiApplication, so it has to exist before the
    // first picture is drawn.
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 3) {
        err << "usage: draw_icons <output folder> <word mark font file>\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    int failures = 0;
    for (const Picture& picture : Pictures(QString::fromLocal8Bit(argv[2]))) {
        const QString path = folder.filePath(picture.name + ".png");
        // Each picture is drawn here, one at a time. A failed save, for instance into a folder
        // that does not exist, is counted and the loop goes on, so one run reports every failure;
        // the exit code is then 1, against 2 for wrong arguments.
        if (!picture.draw().save(path, "PNG")) {
            err << "cannot write " << path << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
