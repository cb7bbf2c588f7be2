; Busy test firmware for the DSPs of the 68k machines (the Nord Lead 2x, the
; microQ and the Microwave II/XT), booted by their 68k test firmware over the
; host port (the program starts at p:0). The test puts the machine's
; settings ahead of it:
;   PLL	the PLL control word          TXVEC	the transmit interrupt's vector
;   CR1, CR1V / CR2, CR2V	two "movep y0,x:<<pp" words for the serial
;	port's control registers (two slots a frame, TX0 and its interrupt on)
;	with the values they write
;   TXW	the "movep y1,x:<<pp" word of TX0
;   VOICES	how many voices the loop runs
; Each slot the interrupt sends the sample made during the slot before and
; wakes the main loop, which then runs the voices: the saw (stepped each slot
; by the last word the host wrote; 0 is silence) goes into a delay line of
; TAPS words (a modulo buffer), and each of VOICES voices (a hardware loop)
; runs the TAPS-tap averaging filter over it with MACs and parallel X/Y
; moves and steps its own noise word (ASL, IFcc). The voices' sum, the
; moving average of the saw, goes out at a quarter of full scale. The rest
; of the slot the main loop waits. Every word the host writes is written
; back; host command $72 answers $C0FFEE.
; X memory: $10 increment, $11 phase, $13 the next slot's sample, $20 bit 0
; "a slot went out", $30-$34 registers the interrupts keep, $300 the delay
; line, $380 the noise words. Y memory: $300 the filter's taps.
TAPS	equ	16

	include	"dsp_start.inc"
	move	b1,x:$13
	move	b1,x:$20
	include	"../../support/firmware/busy_setup.inc"
	include	"dsp_serial.inc"
	andi	#$fc,mr
loop	wait			; idle until the next interrupt
	jclr	#0,x:$20,loop		; woken by the host port: nothing to make
	bclr	#0,x:$20
	include	"../../support/firmware/busy_voices.inc"
	move	a,x0
	move	#>$200000,y0		; a quarter of full scale
	mpy	x0,y0,a
	move	a,x:$13
	jmp	loop

; One slot: the sample made during the slot before.
txint	move	y1,x:$33
	move	x:$13,y1
	dc	TXW			; movep y1,TX0
	move	x:$33,y1
	bset	#0,x:$20
	rti

rxint	move	b2,x:$30		; the voice loop's b survives the service
	move	b1,x:$31
	move	b0,x:$32
	include	"dsp_host.inc"
	move	x:$30,b2
	move	x:$31,b1
	move	x:$32,b0
	rti

hcmd	move	x1,x:$34		; the noise feedback survives the command
	include	"dsp_hcmd.inc"
	move	x:$34,x1
	rti
