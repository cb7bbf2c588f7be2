; Busy test firmware of the Zorerodov II's voice DSPs (56362): the voice
; test firmware's bus and host protocol (see zor_voice.asm) with an
; operating system that works the DSP as a real one does. Each frame the
; slot 0 interrupt keeps the word the voice before it sent, sends the word
; made during the frame before and wakes the main loop, which then runs the
; voices: the saw (stepped by note x $1000 a frame while a note is held)
; goes into a delay line of TAPS words (a modulo buffer), and each of VOICES
; voices (a hardware loop) runs the TAPS-tap averaging filter over it with
; MACs and parallel X/Y moves and steps its own noise word (ASL, IFcc). The
; voices' sum, the moving average of the saw at an eighth of full scale,
; plus the ring's word is the next frame's word. The voice count keeps the
; DSP 80-90 % busy at its clock; the rest of the frame the main loop waits.
; X memory: $10 increment, $11 phase, $13 the next frame's word, $14 the
; ring's last word, $20 bit 0 "a frame went out", $30-$34 registers the
; interrupts keep, $300 the delay line, $380 the noise words. Y memory: $300
; the filter's taps.
TAPS	equ	16
VOICES	equ	100

	include	"voice_start.inc"
	move	b1,x:$13
	move	b1,x:$14
	move	b1,x:$20
	include	"../../support/firmware/busy_setup.inc"
	include	"voice_bus.inc"
	andi	#$fc,mr
loop	wait			; idle until the next interrupt
	jclr	#0,x:$20,loop		; woken by the host port: nothing to make
	bclr	#0,x:$20
	include	"../../support/firmware/busy_voices.inc"
	move	a,x0
	move	#>$100000,y0		; an eighth of full scale
	mpy	x0,y0,a
	move	a1,a
	move	x:$14,y0
	add	y0,a			; and the ring's word
	move	a,x:$13
	jmp	loop

; Slot 0: keep the ring's word, send the word made during the frame before.
txint	move	y1,x:$33
	dc	$0447C8			; movep x:<<$ffffa8,y1 (RX0)
	move	y1,x:$14
	move	x:$13,y1
	dc	$04C7C0			; movep y1,x:<<$ffffa0 (TX0)
	move	x:$33,y1
	bset	#0,x:$20
	rti

rxint	move	b2,x:$30		; the voice loop's b survives the service
	move	b1,x:$31
	move	b0,x:$32
	move	y1,x:$34
	include	"voice_note.inc"
	move	x:$34,y1
	move	x:$30,b2
	move	x:$31,b1
	move	x:$32,b0
	rti
