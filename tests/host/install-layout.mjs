// What an install tree holds below its prefix: a `cmake --install` prefix, or
// usr/ of the unpacked Debian package. The program is its one executable file.
export const PROGRAM = 'bin/orvane-system';
export const PLUGIN_FOLDER = 'lib/orvane-system/gstreamer-1.0';

export const INSTALLED_FILES = [
  PROGRAM,
  `${PLUGIN_FOLDER}/libgstorvanesrc.so`,
  'share/applications/com.halvic.orvanesystem.desktop',
  'share/metainfo/com.halvic.orvanesystem.metainfo.xml',
  'share/icons/hicolor/scalable/apps/com.halvic.orvanesystem.svg',
  'share/icons/hicolor/32x32/apps/com.halvic.orvanesystem.png',
  'share/icons/hicolor/128x128/apps/com.halvic.orvanesystem.png',
  'share/icons/hicolor/256x256/apps/com.halvic.orvanesystem.png',
  'share/man/man1/orvane-system.1.gz',
  'share/doc/orvane-system/copyright',
  'share/doc/orvane-system/changelog.gz',
];
