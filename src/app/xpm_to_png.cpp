// xpm_to_png: turns the program's XPM icon into the PNG icons the desktop
// shows, at build time, so that the repository holds no binary pictures.
//
//   xpm_to_png INPUT.xpm OUTPUT.png SIZE
//
// The picture is drawn for 32 x 32 pixels: whole multiples keep its pixels
// sharp, other sizes are smoothed. Exit status 0 on success, 1 when the
// input cannot be read or the output written, 2 on bad arguments.
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: xpm_to_png INPUT.xpm OUTPUT.png SIZE\n");
    return 2;
  }
  char* end = nullptr;
  const long size = std::strtol(argv[3], &end, 10);
  if (*end != '\0' || size < 1 || size > 1024) {
    std::fprintf(stderr, "xpm_to_png: SIZE must be a whole number from 1 to 1024: %s\n", argv[3]);
    return 2;
  }
  const QImage picture(QString::fromLocal8Bit(argv[1]), "XPM");
  if (picture.isNull()) {
    std::fprintf(stderr, "xpm_to_png: cannot read %s as XPM\n", argv[1]);
    return 1;
  }
  const int side = static_cast<int>(size);
  const bool sharp = side % picture.width() == 0 && side % picture.height() == 0;
  const QImage icon = picture.convertToFormat(QImage::Format_ARGB32)
                          .scaled(side, side, Qt::KeepAspectRatio,
                                  sharp ? Qt::FastTransformation : Qt::SmoothTransformation);
  if (!icon.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "xpm_to_png: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
